"""Sampling configurations: records, element views, the helper's configurations and the job that sends them."""

import gc
import math

import pytest

import varnel_link as vl
from varnel_link import control as c
from varnel_link import (Channel, HardwareSettingsHelper as H, ImpedanceConfiguration, Kva4Connection,
                         Kva4ImpedanceConfiguration, PotConnection, PotentiostatConfiguration, UserHardwareSettings,
                         UserPolynomial)

U = "MAIN:1:POT:U~KVA:1:KVA_U"
I = "MAIN:1:POT:I~KVA:1:KVA_I"


def channel(uri, unit="V"):
    return Channel(uri, "voltage", unit, UserPolynomial([0.0, 1.0]))


@pytest.mark.parametrize(
    "argument, expected",
    [([], [0.0, 1.0]), ((), [0.0, 1.0]), ([2, 3], [2.0, 3.0]), ("", [0.0, 1.0]), (range(3), [0.0, 1.0, 2.0])],
)
def test_polynomial_coefficients(argument, expected):
    assert UserPolynomial(argument).coefficients == expected


@pytest.mark.parametrize("argument, error", [("1", RuntimeError), (5, TypeError), (None, TypeError), ({}, TypeError)])
def test_polynomial_refusals(argument, error):
    with pytest.raises(error):
        UserPolynomial(argument)


@pytest.mark.parametrize(
    "a, b, expected",
    [([1.0], [1.0, 0.0], True), ([1.0, 0.0], [1.0], False), ([1.0, 2.0], [1.0, 3.0], True), ([1.0], [1.0], False),
     ([math.nan], [1.0], False), ([1.0], [math.nan], False), ([math.nan, 1.0], [math.nan, 2.0], False)],
)
def test_polynomial_order(a, b, expected):
    assert (UserPolynomial(a) < UserPolynomial(b)) is expected
    with pytest.raises(TypeError):
        UserPolynomial(a) < a


def test_polynomial_keeps_an_assigned_empty_list():
    polynomial = UserPolynomial([1.0])
    polynomial.coefficients = []
    assert polynomial.coefficients == []
    configuration = PotentiostatConfiguration("MAIN:1:POT", polynomial, [])
    assert configuration.potentiostatic_polynomial.coefficients == []
    assert configuration.galvanostatic_polynomial.coefficients == [0.0, 1.0]


@pytest.mark.parametrize(
    "args, expected",
    [(("MAIN:1:POT",), ([0.0, 1.0], [0.0, 1.0])), (("p", (1, 2)), ([1.0, 2.0], [0.0, 1.0])),
     (("p", [], UserPolynomial([3])), ([0.0, 1.0], [3.0]))],
)
def test_potentiostat_configuration(args, expected):
    configuration = PotentiostatConfiguration(*args)
    assert (configuration.potentiostatic_polynomial.coefficients,
            configuration.galvanostatic_polynomial.coefficients) == expected


@pytest.mark.parametrize("bad, error", [(None, TypeError), (5, TypeError), (["x"], RuntimeError)])
def test_potentiostat_configuration_refusals(bad, error):
    with pytest.raises(error):
        PotentiostatConfiguration("p", bad)


def test_records():
    configuration = PotentiostatConfiguration("a")
    other = configuration.__assign__("b")
    other.uri = "c"
    assert (configuration.uri, other.uri) == ("b", "c")

    connection = Kva4Connection(1, 2)
    assert connection.getPath() == "KVA4:1:CH2~KVA4:1:ADC2"
    assert (connection.polynomial.coefficients, connection.dimension, connection.unit) == ([0.0, 1.0], "", "")
    ordered = sorted([Kva4Connection(2, 0), Kva4Connection(1, 3), Kva4Connection(1, 1)])
    assert [(k.card_index, k.connector_index) for k in ordered] == [(1, 1), (1, 3), (2, 0)]
    for bad in ((-1, 0), (1.0, 0)):
        with pytest.raises(TypeError):
            PotConnection(*bad)

    # Record attributes are views that write through and keep their owner alive.
    ch = channel(U)
    polynomial = ch.polynomial
    polynomial.coefficients = [1.0, 2.0]
    assert ch.polynomial.coefficients == [1.0, 2.0]
    impedance = Kva4ImpedanceConfiguration(Kva4Connection(1, 1), Kva4Connection(1, 2))
    numerator = impedance.numerator
    del impedance
    gc.collect()
    assert numerator.connector_index == 1
    assert ImpedanceConfiguration(U, I).impedance_name == ""
    with pytest.raises(TypeError):
        vl.HardwareSettings()
    with pytest.raises(TypeError):
        Channel(U, "voltage", "V", [0.0, 1.0])


def test_helper_configurations():
    assert H.MAIN_POT_U_KVA_U == H.MAIN_POT + ":U" + H.SEPARATOR + H.KVA_U
    with pytest.raises(AttributeError):
        H.MAIN_POT = "x"
    with pytest.raises(TypeError):
        H()

    main = H.get_config_for_main_potentiostat()
    assert [ch.uri for ch in main.channels] == [U, I]
    assert [(z.numerator, z.denominator, z.impedance_name) for z in main.impedance_configurations] == [(U, I, "")]
    assert [p.uri for p in main.output_potentiostats] == ["MAIN:1:POT"]

    assert [p.uri for p in H.get_config_for_potentiostat(PotConnection(1, 2)).output_potentiostats] == [
        "XRC:1:EXT2:POT"]
    # A text that already names a potentiostat is kept as it is.
    for text in ("354531", "354531:POT"):
        assert [p.uri for p in H.get_config_for_potentiostat(text).output_potentiostats] == ["354531:POT"]

    kva4 = H.get_config_for_main_with_sync_current_channel([Kva4Connection(1, 1)])
    assert len(kva4.channels) == 3 and len(kva4.impedance_configurations) == 2
    pair = Kva4ImpedanceConfiguration(Kva4Connection(1, 1), Kva4Connection(1, 2))
    assert len(H.get_config_for_potentiostat_with_sync_channel_impedance(PotConnection(1, 1), [pair]).channels) == 4
    for bad in (lambda: H.get_config_for_main_with_sync_voltage_channel("ab"),
                lambda: H.get_config_for_potentiostat_with_sync_voltage_channel(5, []),
                lambda: H.get_config_for_potentiostat(1.0)):
        with pytest.raises(TypeError):
            bad()


def test_user_settings_lists():
    empty = UserHardwareSettings([], [], [])
    assert (empty.channels, empty.impedance_configurations, empty.output_potentiostats) == ([], [], [])
    with pytest.raises(TypeError):
        UserHardwareSettings()

    config = H.get_config_for_main_potentiostat()
    config.channels[0].unit = "mV"
    assert config.channels[0].unit == "mV"
    config.channels.append(channel("x"))
    assert len(config.channels) == 2
    first = config.channels[0]
    config.add_channel(first)
    config.add_channel(first)
    assert [ch.uri for ch in config.channels] == [U, I, U, U]
    config.remove_duplicates_from_channels()
    assert [ch.uri for ch in config.channels] == [U, I]
    config.add_sync_voltage_channel([Kva4Connection(1, 1)])
    assert len(config.channels) == 3 and len(config.impedance_configurations) == 2


def test_views_stay_valid_when_their_list_changes():
    """Views read before a list changed its storage keep their old element; none points at freed memory."""
    config = H.get_config_for_main_potentiostat()
    operations = [
        (lambda: setattr(config, "channels", [channel("new")]), "channels"),
        (lambda: config.add_channel(channel("added")), "channels"),
        (lambda: config.add_sync_current_channel([Kva4Connection(i, i) for i in range(20)]), "channels"),
        (lambda: config.add_sync_voltage_channel([Kva4Connection(1, 1)]), "impedance_configurations"),
        (lambda: config.remove_duplicates_from_channels(), "channels"),
        (lambda: setattr(config, "output_potentiostats", [PotentiostatConfiguration("o")] * 9), "output_potentiostats"),
        (lambda: setattr(config, "impedance_configurations", []), "impedance_configurations"),
    ]
    for operation, changed in operations:
        views = {name: getattr(config, name) for name in ("channels", "impedance_configurations", "output_potentiostats")}
        polynomial = views["channels"][0].polynomial
        before = {name: [vars_of(v) for v in items] for name, items in views.items()}
        operation()
        gc.collect()
        assert [vars_of(v) for v in views[changed]] == before[changed]
        # Writing through a detached view is safe and reaches only the old element.
        for view in views[changed]:
            set_marker(view)
        polynomial.coefficients = [5.0] * 50
        assert not any(has_marker(v) for v in getattr(config, changed))


def vars_of(record):
    return getattr(record, "uri", None) or getattr(record, "numerator")


def set_marker(record):
    if hasattr(record, "uri"):
        record.uri = "detached" * 10
    else:
        record.numerator = "detached" * 10


def has_marker(record):
    return "detached" * 10 in (getattr(record, "uri", None), getattr(record, "numerator", None))


def test_views_of_job_parameters_stay_valid():
    # Views of the job's parameters and of a result survive a replacement as well.
    job = c.SetHardwareSettingsJob(H.get_config_for_main_potentiostat())
    views = job.parameters.channels
    job.parameters = c.SetHardwareSettingsJob([], [], []).parameters
    job.parameters.channels = [channel("z")] * 30
    gc.collect()
    assert [v.uri for v in views] == [U, I]
    assert [ch.uri for ch in job.parameters.channels] == ["z"] * 30


def test_set_hardware_settings_forms():
    empty = c.SetHardwareSettingsJob([], [], [])
    assert (empty.parameters.channels, empty.parameters.output_potentiostats) == ([], [])
    texts = c.SetHardwareSettingsJob([], [], ["MAIN:1:POT", "354531"])
    outputs = texts.parameters.output_potentiostats
    assert [p.uri for p in outputs] == ["MAIN:1:POT", "354531"]
    assert [p.galvanostatic_polynomial.coefficients for p in outputs] == [[0.0, 1.0]] * 2

    config = H.get_config_for_main_potentiostat()
    from_config = c.SetHardwareSettingsJob(config)
    config.add_channel(channel("later"))
    assert len(from_config.parameters.channels) == 2
    from_parameters = c.SetHardwareSettingsJob(from_config.parameters)
    assert [ch.uri for ch in from_parameters.parameters.channels] == [U, I]

    with pytest.raises(TypeError):
        c.SetHardwareSettingsJob([], [], [PotentiostatConfiguration("a"), "b"])
    with pytest.raises(TypeError):
        c.SetHardwareSettingsJob("ab", [], [])

    # Polynomials travel to the workstation: NaN and infinities are refused.
    bad = Channel(U, "voltage", "V", UserPolynomial([math.nan]))
    with pytest.raises(ValueError):
        c.SetHardwareSettingsJob([bad], [], [])
    with pytest.raises(ValueError):
        c.SetHardwareSettingsJob([], [], [PotentiostatConfiguration("p", [math.inf])])
    with pytest.raises(ValueError):
        from_config.parameters.channels = [bad]
    assert len(from_config.parameters.channels) == 2


def test_settings_round_trip_against_the_double(connected):
    config = H.get_config_for_main_potentiostat()
    config.add_channel(Channel("KVA4:1:CH1~KVA4:1:ADC1", "temperature", "K", UserPolynomial([0.5, 2.0])))
    job = c.SetHardwareSettingsJob(config)
    assert not connected.do_job(job) and job.was_successful()
    query = c.GetHardwareSettingsJob()
    assert not connected.do_job(query) and query.was_successful()
    adopted = query.get_job_result()
    assert isinstance(adopted, vl.HardwareSettings)
    assert [ch.uri for ch in adopted.sync_channels] == [U, I]
    assert [(ch.uri, ch.polynomial.coefficients) for ch in adopted.async_channels] == [
        ("KVA4:1:CH1~KVA4:1:ADC1", [0.5, 2.0])]
    assert [z.impedance_name for z in adopted.impedance_configurations] == [U + "/" + I]
    # A result is a copy: changing it leaves the next one alone.
    adopted.sync_channels = []
    assert len(query.get_job_result().sync_channels) == 2
