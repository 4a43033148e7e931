"""Integers the module converts from plain Python values fail as Python's own conversions do: OverflowError
for a number out of range, TypeError for what is no integer (never the binding library's RuntimeError)."""

import decimal

import pytest

from varnel_link import ErrorParameter, Setting, SettingsSet, SettingType, control, meas

FREQUENCY_ENTRY = dict(frequency=100.0, amplitude=0.01, pre_duration=0.1, pre_waves=1, meas_duration=1.0,
                       meas_waves=5)
MULTISINE_TABLE = dict(bias=0.0, pre_duration=0.1, pre_waves=1, meas_duration=1.0, meas_waves=1, amplitude=0.1,
                       fundamental_frequency=1.0, harmonics=[])
MULTISINE = dict(bias=0.0, min_frequency=0.1, max_frequency=100e3, start_frequency=1e3, points_per_decade_upper=10,
                 points_per_decade_lower=5, pre_duration=0.1, pre_waves=1, amplitude=10e-3, meas_duration=0.1,
                 meas_waves=3, multisine_pre_waves=0, multisine_meas_waves=1, multisine_decades=2,
                 multisine_starting_harmonic=1)


def assign_setting(value):
    settings = SettingsSet()
    settings["x"] = value


# Each entry point takes one integer: (name, call with the value, smallest and largest value it takes).
ENTRY_POINTS = [
    ("ErrorParameter.__str__", ErrorParameter.__str__, -(2**63), 2**64 - 1),
    ("ErrorParameter.__repr__", ErrorParameter.__repr__, -(2**63), 2**64 - 1),
    ("SettingsSet(list)", lambda v: SettingsSet([("x", v)]), -(2**63), 2**63 - 1),
    ("SettingsSet.__setitem__", assign_setting, -(2**63), 2**63 - 1),
    ("frequency table entry", lambda v: meas.EisFrequencyTableJob(
        {"bias": 0.0, "spectrum": [dict(FREQUENCY_ENTRY, meas_waves=v)]}), 0, 2**64 - 1),
    ("multisine table", lambda v: meas.EisMultisineTableJob(dict(MULTISINE_TABLE, pre_waves=v)), 0, 2**64 - 1),
    ("multisine harmonic", lambda v: meas.EisMultisineTableJob(
        dict(MULTISINE_TABLE, harmonics=[{"harmonic": v, "weight": 1.0}])), 0, 2**64 - 1),
    ("multisine generate", lambda v: meas.EisMultisineGenerateJob(dict(MULTISINE, multisine_decades=v)),
     0, 2**64 - 1),
    ("hardware property", lambda v: control.SetHardwarePropertyJob("SWX16:1", "MUX_CHANNEL", v),
     -(2**31), 2**31 - 1),
]


@pytest.mark.parametrize("name, call, lowest, highest", ENTRY_POINTS, ids=[e[0] for e in ENTRY_POINTS])
def test_integers_out_of_range_raise_overflow_error(name, call, lowest, highest):
    call(lowest)
    call(highest)
    for value in (lowest - 1, highest + 1, 1 << 70, -(1 << 70)):
        with pytest.raises(OverflowError):
            call(value)


COUNTS = [entry for entry in ENTRY_POINTS if entry[2] == 0]


@pytest.mark.parametrize("name, call, lowest, highest", COUNTS, ids=[e[0] for e in COUNTS])
@pytest.mark.parametrize("value", [1.0, "3", None, [1], decimal.Decimal("NaN")])
def test_counts_refuse_what_is_no_integer_with_type_error(name, call, lowest, highest, value):
    error = ValueError if isinstance(value, decimal.Decimal) else TypeError  # int(Decimal("NaN")) raises it
    with pytest.raises(error):
        call(value)


def test_counts_take_what_int_converts():
    job = meas.EisMultisineTableJob(dict(MULTISINE_TABLE, pre_waves=decimal.Decimal(4)))
    assert job.parameters.pre_waves == 4


def test_values_of_the_right_kind_keep_their_alternative():
    assert [ErrorParameter.__str__(v) for v in (2**63, -(2**63), True)] == [
        "9223372036854775808", "-9223372036854775808", "true"]
    settings = SettingsSet([("big", 2**63 - 1), ("flag", True)])
    assert settings["big"].get_int_value() == 2**63 - 1
    assert settings["flag"].get_type() is SettingType.BOOL
    # Bound arguments keep the binding library's refusal of a wrong type.
    with pytest.raises(TypeError):
        Setting().assign_int("1")
    with pytest.raises(TypeError):
        ErrorParameter.__str__([1])
