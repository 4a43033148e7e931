"""Control jobs: construction, parameter views, conversions, refusals, and runs against the double."""

import datetime
import decimal
import fractions
import gc
import math

import pytest

import varnel_link as vl
from varnel_link import control as c
from varnel_link import PotentiostatCoupling as Coupling

POT = "MAIN:1:POT"


def fields(parameters, names):
    return {name: getattr(parameters, name) for name in names}


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 1.5),
         dict(potentiostat=POT, coupling=Coupling.POTENTIOSTATIC, bias=1.5, voltage_range_index=0,
              compliance_range_index=0)),
        (lambda: c.SwitchOnQuickJob(b"XRC:1:EXT2:POT", Coupling.FRA_PROBE, 2, 3, compliance_range_index=4),
         dict(potentiostat="XRC:1:EXT2:POT", coupling=Coupling.FRA_PROBE, bias=2.0, voltage_range_index=3,
              compliance_range_index=4)),
        (lambda: c.SwitchOffJob(potentiostat=bytearray(b"354531:POT")), dict(potentiostat="354531:POT")),
        (lambda: c.GetPotentiostatStateJob(POT), dict(potentiostat=POT)),
        (lambda: c.GetAdcStateJob("KVA:1:KVA_U"), dict(adc="KVA:1:KVA_U")),
        (lambda: c.SetActiveCurrentRangesJob(POT), dict(potentiostat=POT, indexes=[])),
        (lambda: c.SetActiveCurrentRangesJob(POT, (2, 3)), dict(indexes=[2, 3])),
        (lambda: c.SetActiveCurrentRangesJob(POT, {3}), dict(indexes=[3])),
        (lambda: c.SetActiveGainsJob("MAIN:1:ADC"), dict(adc="MAIN:1:ADC", indexes=[])),
        (lambda: c.SetVoltageRangeJob(POT, 2**64 - 1), dict(index=2**64 - 1)),
        (lambda: c.SetBiasJob(POT, 1), dict(bias=1.0)),
        (lambda: c.SetCableOptionsJob(POT, 105e-12), dict(additional_ce_capacitance=105e-12)),
        (lambda: c.MeasureIntegralJob("voltage"), dict(channel="voltage", duration=0.3)),
        (lambda: c.BeepJob(1000, 1), dict(frequency=1000.0, duration=1.0)),
        (lambda: c.SleepJob(2), dict(duration=2.0)),
        (lambda: c.SetDateTimeJob("not a date"), dict(datetime="not a date")),
        (lambda: c.SetFirmwareUpdateJob(""), dict(resource_id="")),
        (lambda: c.SetLedColorJob(255, 128, 0), dict(red=255, green=128, blue=0)),
        (lambda: c.SetLedColorJob(0xFF8000), dict(red=255, green=128, blue=0)),
        (lambda: c.SetLedColorJob(0x01FF8000), dict(red=255, green=128, blue=0)),
        (lambda: c.SetLedColorJob(4294967295), dict(red=255, green=255, blue=255)),
        (lambda: c.SetLedColorJob(led=0x0000FF), dict(red=0, green=0, blue=255)),
        (lambda: c.GetHardwarePropertyJob("DXP:1", "DIGITAL_OUT"), dict(uri="DXP:1", key="DIGITAL_OUT")),
    ],
)
def test_constructor_fills_the_parameters(make, expected):
    job = make()
    assert isinstance(job, vl.AbstractMeasurementJob)
    got = fields(job.parameters, expected)
    assert got == expected
    # Numbers keep their Python kind: a float field reads as float even when an int went in.
    for name, value in expected.items():
        assert type(got[name]) is type(value)


@pytest.mark.parametrize(
    "make",
    [
        lambda: c.SwitchOnJob(POT, "POTENTIOSTATIC", 1.5),
        lambda: c.SwitchOnJob(POT, 0, 1.5),
        lambda: c.SwitchOnJob(POT, vl.DriftCorrection.FULL, 1.5),
        lambda: c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 1.5, -1),
        lambda: c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 1.5, 1.0),
        lambda: c.SwitchOffJob(5),
        lambda: c.SetActiveCurrentRangesJob(POT, [1.0]),
        lambda: c.SetActiveCurrentRangesJob(POT, [-1]),
        lambda: c.SetActiveCurrentRangesJob(POT, "12"),
        lambda: c.SetActiveGainsJob("MAIN:1:ADC", [2**64]),
        lambda: c.SetVoltageRangeJob(POT, 2.0),
        lambda: c.SetBiasJob(POT, "1"),
        lambda: c.SetLedColorJob(256, 0, 0),
        lambda: c.SetLedColorJob(1.0, 0, 0),
        lambda: c.SetLedColorJob(4294967296),
        lambda: c.SetLedColorJob(-1),
        lambda: c.SetDateTimeJob(datetime.datetime(2025, 1, 1)),
        lambda: c.RebootJob(1),
        lambda: c.ReenumerateHardwareJob(None),
        lambda: c.InitializeRtcJob(""),
        lambda: c.SwitchAllOffJob(POT),
        lambda: c.GetHardwareInfoJob(1),
        lambda: c.MeasureIntegralJob(),
        lambda: c.BeepJob(1000.0),
    ],
)
def test_wrong_arguments_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize(
    "name",
    ["SwitchOnParametersPy", "SwitchOnQuickParametersPy", "SwitchOffParametersPy", "BeepParametersPy",
     "SleepParametersPy", "SetBiasParametersPy", "SetLedColorParametersPy", "GetHardwareInfoParametersPy",
     "GetDateTimeParametersPy", "SetHardwarePropertyParametersPy", "SetHardwareSettingsParametersPy",
     "GetAdcStateParametersPy", "MeasureIntegralParametersPy"],
)
def test_parameter_classes_have_no_constructor(name):
    with pytest.raises(TypeError):
        getattr(c, name)()


@pytest.mark.parametrize(
    "job", [c.RebootJob(), c.ReenumerateHardwareJob(), c.InitializeRtcJob(), c.SwitchAllOffJob()]
)
def test_parameterless_jobs_have_no_parameters(job):
    assert not hasattr(job, "parameters")
    assert not hasattr(job, "get_job_result")


def test_parameters_are_a_view_that_keeps_the_job_alive():
    job = c.BeepJob(1000.0, 0.5)
    parameters = job.parameters
    assert isinstance(parameters, c.BeepParametersPy)
    parameters.duration = 2.0
    assert job.parameters.duration == 2.0
    del job
    gc.collect()
    parameters.frequency = 50.0
    assert (parameters.frequency, parameters.duration) == (50.0, 2.0)


def test_assigning_parameters_copies_them():
    first = c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 1.0)
    second = c.SwitchOnJob("other", Coupling.GALVANOSTATIC, 2.0, 1, 1)
    second.parameters = first.parameters
    first.parameters.bias = 9.0
    assert fields(second.parameters, ["potentiostat", "coupling", "bias", "voltage_range_index"]) == dict(
        potentiostat=POT, coupling=Coupling.POTENTIOSTATIC, bias=1.0, voltage_range_index=0)
    with pytest.raises(TypeError):
        second.parameters = c.SwitchOnQuickJob(POT, Coupling.POTENTIOSTATIC, 1.0).parameters


def test_lists_read_as_copies_and_refused_values_change_nothing():
    job = c.SetActiveCurrentRangesJob(POT, [1])
    job.parameters.indexes.append(4)
    assert job.parameters.indexes == [1]
    job.parameters.indexes = [4]
    assert job.parameters.indexes == [4]
    led = c.SetLedColorJob(1, 2, 3)
    with pytest.raises(TypeError):
        led.parameters.red = 300
    with pytest.raises(TypeError):
        job.parameters.indexes = [-1]
    assert (led.parameters.red, job.parameters.indexes) == (1, [4])


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
@pytest.mark.parametrize(
    "make, assign",
    [
        (lambda v: c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, v), ("bias", lambda: c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 0.0))),
        (lambda v: c.SwitchOnQuickJob(POT, Coupling.POTENTIOSTATIC, v), ("bias", lambda: c.SwitchOnQuickJob(POT, Coupling.POTENTIOSTATIC, 0.0))),
        (lambda v: c.SetBiasJob(POT, v), ("bias", lambda: c.SetBiasJob(POT, 0.0))),
        (lambda v: c.SetCableOptionsJob(POT, v), ("additional_ce_capacitance", lambda: c.SetCableOptionsJob(POT, 0.0))),
        (lambda v: c.MeasureIntegralJob("voltage", v), ("duration", lambda: c.MeasureIntegralJob("voltage"))),
        (lambda v: c.BeepJob(v, 1.0), ("frequency", lambda: c.BeepJob(1.0, 1.0))),
        (lambda v: c.SleepJob(v), ("duration", lambda: c.SleepJob(1.0))),
        (lambda v: c.SetHardwarePropertyJob("DXP:1", "K", v), ("value", lambda: c.SetHardwarePropertyJob("DXP:1", "K", 1))),
    ],
)
def test_numbers_the_wire_cannot_carry_raise_value_error(bad, make, assign):
    with pytest.raises(ValueError):
        make(bad)
    name, fresh = assign
    job = fresh()
    before = getattr(job.parameters, name)
    with pytest.raises(ValueError):
        setattr(job.parameters, name, bad)
    assert getattr(job.parameters, name) == before


class _Truthy:
    def __bool__(self):
        return True


@pytest.mark.parametrize(
    "value, expected",
    [
        (True, True),
        (False, False),
        (1, 1),
        (3, 3),
        (3.0, 3.0),
        ("3", "3"),
        (b"on", "on"),
        (2147483647, 2147483647),
        (-2147483648, -2147483648),
        (decimal.Decimal("2.5"), 2.5),
        (fractions.Fraction(1, 4), 0.25),
    ],
)
def test_hardware_property_value_keeps_its_kind(value, expected):
    job = c.SetHardwarePropertyJob("SWX16:1", "MUX_CHANNEL", value)
    got = job.parameters.value
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize(
    "value, error",
    [(2147483648, OverflowError), (-2147483649, OverflowError), (None, TypeError), ([1], TypeError),
     ({}, TypeError), (_Truthy(), TypeError)],
)
def test_hardware_property_values_that_would_turn_into_a_flag_are_refused(value, error):
    with pytest.raises(error):
        c.SetHardwarePropertyJob("SWX16:1", "MUX_CHANNEL", value)
    job = c.SetHardwarePropertyJob("SWX16:1", "MUX_CHANNEL", 3)
    with pytest.raises(error):
        job.parameters.value = value
    assert job.parameters.value == 3
    job.parameters.value = 0.5
    assert job.parameters.value == 0.5


def test_results_before_a_run():
    assert c.GetDateTimeJob().get_job_result() == ""
    assert c.MeasureIntegralJob("voltage").get_job_result() == 0.0
    assert c.GetHardwarePropertyJob("DXP:1", "K").get_job_result() is False
    info = c.SwitchOnJob(POT, Coupling.POTENTIOSTATIC, 1.0).get_job_result()
    assert isinstance(info, vl.SwitchOnInfo) and (info.applied_bias, info.voltage, info.current) == (0, 0, 0)
    state = c.GetPotentiostatStateJob(POT).get_job_result()
    assert (state.switched_on, state.coupling, state.voltage_range_index, state.active_bandwidth_indexes) == (
        False, Coupling.POTENTIOSTATIC, 0, [])
    assert c.GetAdcStateJob("KVA:1:KVA_U").get_job_result().active_gain_indexes == []
    tree = c.GetHardwareInfoJob().get_job_result()
    assert (tree.paths, tree.potentiostats, tree.cards) == ([], [], [])
    settings = c.GetHardwareSettingsJob().get_job_result()
    assert (settings.sync_channels, settings.async_channels, settings.output_potentiostats) == ([], [], [])


def test_state_records():
    state = c.PotentiostatState()
    state.voltage_range_index = -1
    with pytest.raises(TypeError):
        state.voltage_range_index = 2**31
    with pytest.raises(TypeError):
        state.coupling = 1
    assert state.voltage_range_index == -1
    adc = c.AdcStateInfo()
    adc.active_gain_indexes.append(3)
    assert adc.active_gain_indexes == []
    adc.active_gain_indexes = [3]
    assert adc.active_gain_indexes == [3]
    with pytest.raises(TypeError):
        vl.SwitchOnInfo()


def test_docstrings_carry_the_request_example():
    doc = c.BeepJob.__init__.__doc__
    assert "Beep job" in doc and ":param frequency: frequency of the beep" in doc
    assert '"request_id": "beep-job-uuid-example"' in doc
    assert '"type": "set_hardware_property"' in c.SetHardwarePropertyJob.__init__.__doc__
    assert c.BeepJob.parameters.__doc__ == (
        "object with the parameters that were passed to the constructor of type "
        ":class:`varnel_link.control.BeepParametersPy`")


def run(link, job):
    error = link.do_job(job)
    assert not error, str(error)
    assert job.was_successful(), job.get_last_job_error_message()
    return job


def test_switching_sequence_against_the_double(connected):
    on = run(connected, c.SwitchOnJob(POT, Coupling.GALVANOSTATIC, 0.002, 1))
    result = on.get_job_result()
    assert (result.applied_bias, result.voltage, result.current) == pytest.approx((0.002, 2.0, 0.002))
    assert on.get_job_result() is not result

    state = run(connected, c.GetPotentiostatStateJob(POT)).get_job_result()
    assert (state.switched_on, state.coupling, state.bias, state.voltage_range_index) == (
        True, Coupling.GALVANOSTATIC, pytest.approx(0.002), 1)

    # A refusal of the device reaches the job's status, not an exception.
    refused = c.SetVoltageRangeJob(POT, 0)
    connected.do_job(refused)
    assert not refused.was_successful()
    assert refused.get_last_job_info().get_error().get_error_code_enum() is vl.ErrorCodeEnum.POT_STATUS_MISMATCH

    run(connected, c.SwitchOffJob(POT))
    run(connected, c.SetVoltageRangeJob(POT, 1))
    run(connected, c.SwitchOnQuickJob(POT, Coupling.POTENTIOSTATIC, 0.1))
    run(connected, c.SwitchAllOffJob())
    assert run(connected, c.GetPotentiostatStateJob(POT)).get_job_result().switched_on is False


def test_settings_and_queries_against_the_double(connected):
    run(connected, c.SetActiveGainsJob("KVA:1:KVA_U", [1, 2]))
    assert run(connected, c.GetAdcStateJob("KVA:1:KVA_U")).get_job_result().active_gain_indexes == [1, 2]
    run(connected, c.SetActiveCurrentRangesJob(POT, [2]))
    run(connected, c.SetBiasJob(POT, 0.25))
    state = run(connected, c.GetPotentiostatStateJob(POT)).get_job_result()
    assert (state.active_current_range_indexes, state.bias) == ([2], 0.25)

    for value in (True, 7, 0.5, "on"):
        run(connected, c.SetHardwarePropertyJob("DXP:1", "DIGITAL_OUT", value))
        got = run(connected, c.GetHardwarePropertyJob("DXP:1", "DIGITAL_OUT")).get_job_result()
        assert got == value and type(got) is type(value)

    run(connected, c.SetDateTimeJob("2025-01-01T00:00:00"))
    assert run(connected, c.GetDateTimeJob()).get_job_result() == "2025-01-01T00:00:00"
    assert run(connected, c.MeasureIntegralJob("MAIN:1:POT:U", 0.5)).get_job_result() == pytest.approx(0.25)

    for job in (c.BeepJob(1000.0, 0.01), c.SleepJob(0.01), c.SetCableOptionsJob(POT, 105e-12),
                c.SetLedColorJob(0xFF8000), c.InitializeRtcJob(), c.ReenumerateHardwareJob()):
        run(connected, job)

    firmware = c.SetFirmwareUpdateJob("no-such-resource")
    connected.do_job(firmware)
    assert not firmware.was_successful()


def test_device_tree_against_the_double(connected):
    tree = run(connected, c.GetHardwareInfoJob()).get_job_result()
    assert isinstance(tree, vl.HardwareInfo)
    assert [p.url for p in tree.paths] == ["MAIN:1:POT:U~KVA:1:KVA_U", "MAIN:1:POT:I~KVA:1:KVA_I"]
    potentiostat = tree.potentiostats[0]
    assert (potentiostat.url, potentiostat.urn, potentiostat.dac_resolution) == ("MAIN:1:POT", "354531:POT", 20)
    assert [r.voltage for r in potentiostat.voltage_ranges] == [5.0, 10.0]
    assert [r.index for r in potentiostat.bandwidth_ranges] == [0]
    assert [g.nominal_gain for g in tree.paths[0].gain_ranges] == [1.0, 10.0]
    assert tree.cards[0].symbol == "MAIN"
    assert tree.workstation.serial_number


@pytest.mark.parametrize(
    "cls, wire_type",
    [(c.SwitchOnJob, "switch_on"), (c.SwitchOnQuickJob, "switch_on_quick"), (c.SwitchOffJob, "switch_off"),
     (c.SwitchAllOffJob, "switch_all_off"), (c.GetPotentiostatStateJob, "get_potentiostat_state"),
     (c.GetAdcStateJob, "get_adc_state"), (c.GetHardwareInfoJob, "get_hardware_info"),
     (c.GetHardwareSettingsJob, "get_hardware_settings"), (c.GetHardwarePropertyJob, "get_hardware_property"),
     (c.SetHardwarePropertyJob, "set_hardware_property"), (c.SetActiveCurrentRangesJob, "set_active_current_ranges"),
     (c.SetActiveGainsJob, "set_active_gains"), (c.SetVoltageRangeJob, "set_voltage_range"),
     (c.SetBiasJob, "set_bias"), (c.SetCableOptionsJob, "set_cable_options"), (c.MeasureIntegralJob, "measure_integral"),
     (c.BeepJob, "beep"), (c.SleepJob, "sleep"), (c.GetDateTimeJob, "get_date_time"),
     (c.SetDateTimeJob, "set_date_time"), (c.SetFirmwareUpdateJob, "set_firmware_update"), (c.RebootJob, "reboot"),
     (c.ReenumerateHardwareJob, "reenumerate_hardware"), (c.InitializeRtcJob, "initialize_rtc"),
     (c.SetLedColorJob, "set_led_color"), (c.SetHardwareSettingsJob, "set_hardware_settings"),
     (vl.calibration.CalibrateJob, "calibrate")],
)
def test_every_job_documents_its_request(cls, wire_type):
    doc = cls.__init__.__doc__
    request_id = wire_type.replace("_", "-") + "-job-uuid-example"
    assert f'"type": "{wire_type}"' in doc and f'"request_id": "{request_id}"' in doc
    assert "\n    .. collapse:: WebSocket JSON Example\n\n       .. code-block:: json\n\n          {" in doc
