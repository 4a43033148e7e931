"""Impedance job bindings: the three constructor forms, optional members and list properties."""

import gc

import pytest

import varnel_link as vl
from varnel_link import DriftCorrection, meas

GENERATE = dict(bias=0.0, min_frequency=100.0, max_frequency=1e6, start_frequency=1e4, points_per_decade_upper=20,
                points_per_decade_lower=5, pre_duration=0.1, pre_waves=1, meas_duration=1.0, meas_waves=5,
                amplitude=0.01)
MULTISINE = dict(bias=0.0, min_frequency=0.1, max_frequency=100e3, start_frequency=1e3, points_per_decade_upper=10,
                 points_per_decade_lower=5, pre_duration=0.1, pre_waves=1, amplitude=10e-3, meas_duration=0.1,
                 meas_waves=3, multisine_pre_waves=0, multisine_meas_waves=1, multisine_decades=2,
                 multisine_starting_harmonic=1)
MULTISINE_TABLE = dict(bias=0.0, pre_duration=0.1, pre_waves=1, meas_duration=1.0, meas_waves=1, amplitude=0.1,
                       fundamental_frequency=1.0, harmonics=[])
CURRENTS = dict(minimum_current_amplitude=0.001, maximum_current_amplitude=1.0)


def entry(frequency):
    return meas.EisParametersFrequencyTableEntry(frequency, 0.01, 0.1, 1, 1.0, 5)


def entry_dict(frequency):
    return dict(frequency=frequency, amplitude=0.01, pre_duration=0.1, pre_waves=1, meas_duration=1.0, meas_waves=5)


def all_jobs():
    table = [entry(100.0), entry(200.0)]
    return [
        meas.EisGenerateJob(**GENERATE),
        meas.EisGenerateJob(*GENERATE.values(), DriftCorrection.OFF, {"cell": "7"}),
        meas.EisFrequencyTableJob(0.0, table),
        meas.EisFrequencyTableJob(meas.EisParametersFrequencyTable(0.0, table, DriftCorrection.DC_ONLY)),
        meas.EisFrequencyTableJob({"bias": 0.0, "spectrum": [entry_dict(500.0)]}, {"cell": "7"}),
        meas.EisMultisineGenerateJob(**MULTISINE),
        meas.EisMultisineGenerateJob(MULTISINE, {"sample": "A1"}),
        meas.EisMultisineTableJob(*MULTISINE_TABLE.values()),
        meas.EisMultisineTableJob(meas.EisMultiSineTable(0.0, 0.1, 1, 1.0, 2, 0.1, 1.0,
                                                         [meas.EisMultiSineTableEntry(3, 1.0)])),
        meas.EisMultisineTableJob(dict(MULTISINE_TABLE, harmonics=[{"harmonic": 3, "weight": 1.0}])),
        meas.GeisVaGenerateJob(**GENERATE, **CURRENTS),
        meas.GeisVaFrequencyTableJob(0.0, 0.001, 1.0, table),
        meas.GeisVaFrequencyTableJob(meas.GeisVaParametersFrequencyTable(0.0, 0.001, 1.0, table)),
        meas.GeisVaFrequencyTableJob(dict(bias=0.0, **CURRENTS, spectrum=[entry_dict(10.0)])),
    ]


def test_every_constructor_form_runs_on_the_double(connected):
    # The double refuses requests whose parameters differ in order or kind (drift correction by name,
    # the wave flag as a boolean) from the wire form.
    for job in all_jobs():
        error = connected.do_job(job)
        assert not error, f"{type(job).__name__}: {job.get_last_job_error_message()}"
        assert isinstance(job, vl.AbstractMeasurementJob)


def test_unset_optionals_still_run(connected):
    job = meas.EisMultisineGenerateJob(**MULTISINE)
    job.parameters.multisine_wave_in_result = None
    job.parameters.drift_correction = None
    assert not connected.do_job(job)


def test_constructors_always_set_the_optional_members():
    generate = meas.EisGenerateJob(**GENERATE).parameters
    assert generate.drift_correction is DriftCorrection.FULL
    multisine = meas.EisMultisineGenerateJob(**MULTISINE).parameters
    assert (multisine.multisine_wave_in_result, multisine.drift_correction) == (False, DriftCorrection.FULL)
    from_dict = meas.EisMultisineTableJob(dict(MULTISINE_TABLE, multisine_wave_in_result=None)).parameters
    assert (from_dict.multisine_wave_in_result, from_dict.drift_correction) == (False, DriftCorrection.FULL)
    table = meas.EisParametersFrequencyTable(0.0, [])
    table.drift_correction = None
    assert meas.EisFrequencyTableJob(table).parameters.drift_correction is None


def test_optional_properties_take_none_and_truth_values():
    params = meas.EisMultisineGenerateJob(**MULTISINE).parameters
    params.multisine_wave_in_result = 1
    assert params.multisine_wave_in_result is True
    params.multisine_wave_in_result = None
    assert params.multisine_wave_in_result is None
    with pytest.raises(TypeError):
        params.multisine_wave_in_result = "yes"
    with pytest.raises(TypeError):
        params.drift_correction = 1
    with pytest.raises(TypeError):
        meas.EisGenerateJob(**GENERATE, drift_correction=None)


@pytest.mark.parametrize(
    "build",
    [
        lambda: meas.EisGenerateJob(**dict(GENERATE, points_per_decade_upper=20.0)),
        lambda: meas.EisGenerateJob(**dict(GENERATE, pre_waves=-1)),
        lambda: meas.EisGenerateJob(**GENERATE, drift_correction=1),
        lambda: meas.EisGenerateJob(**GENERATE, meta_data=[("a", "b")]),
        lambda: meas.EisMultiSineTableEntry(3.0, 1.0),
        lambda: meas.EisMultisineGenerateJob(table=MULTISINE),
        lambda: meas.EisMultisineTableJob(meas.EisMultisineTableJob(MULTISINE_TABLE).parameters),
        lambda: meas.EisFrequencyTableJob(meas.EisFrequencyTableJob(0.0, []).parameters),
        lambda: meas.GeisVaFrequencyTableJob(meas.EisParametersFrequencyTable(0.0, [])),
        lambda: meas.GeisVaParametersFrequencyTable(0.0, 0.0, 1.0, [meas.EisMultiSineTableEntry(3, 1.0)]),
        lambda: meas.EisParametersGeneratePy(),
    ],
)
def test_arguments_no_constructor_accepts(build):
    with pytest.raises(TypeError):
        build()


@pytest.mark.parametrize(
    "build,error,text",
    [
        (lambda: meas.EisFrequencyTableJob({"spectrum": []}), KeyError, "bias"),
        (lambda: meas.EisFrequencyTableJob({"bias": 0, "spectrum": [{"amplitude": 1.0}]}), KeyError, "meas_waves"),
        (lambda: meas.EisFrequencyTableJob({"bias": 0, "spectrum": [], "drift_correction": 1}), RuntimeError, None),
        (lambda: meas.EisFrequencyTableJob({"bias": 0, "spectrum": [], "drift_correction": "OFF"}), RuntimeError,
         None),
        (lambda: meas.EisFrequencyTableJob({"bias": 0, "spectrum": [5]}), TypeError, None),
        (lambda: meas.EisMultisineTableJob(dict(MULTISINE_TABLE, harmonics=[{"harmonic": 3}])), KeyError, "weight"),
        (lambda: meas.EisMultisineTableJob(dict(MULTISINE_TABLE, multisine_wave_in_result="yes")), RuntimeError,
         None),
        (lambda: meas.EisMultisineTableJob(dict(MULTISINE_TABLE, pre_waves=1.0)), TypeError, None),
        (lambda: meas.EisMultisineGenerateJob({k: v for k, v in MULTISINE.items()
                                               if k not in ("amplitude", "meas_duration")}), KeyError, "amplitude"),
        (lambda: meas.GeisVaFrequencyTableJob({"bias": 0, "spectrum": []}), KeyError, "minimum_current_amplitude"),
        (lambda: meas.GeisVaFrequencyTableJob({"bias": 0, "minimum_current_amplitude": "x",
                                               "maximum_current_amplitude": 1, "spectrum": []}), RuntimeError, None),
        (lambda: meas.EisGenerateJob(**GENERATE, meta_data={"a": 1}), RuntimeError, None),
    ],
)
def test_dict_reading_failures(build, error, text):
    with pytest.raises(error) as caught:
        build()
    if text is not None:
        assert caught.value.args[0] == text
    if error is RuntimeError:
        assert str(caught.value).startswith("Unable to cast Python instance of type ")


def test_dict_reading_is_tolerant_where_it_should_be():
    job = meas.EisMultisineTableJob(dict(MULTISINE_TABLE, extra="ignored",
                                         harmonics=[[("harmonic", 3), ("weight", 1.0)]],
                                         drift_correction=DriftCorrection.OFF))
    harmonics = job.parameters.harmonics
    assert [(h.harmonic, h.weight) for h in harmonics] == [(3, 1.0)]
    assert job.parameters.drift_correction is DriftCorrection.OFF
    table = meas.EisFrequencyTableJob({"bias": 1, "spectrum": (entry_dict(f) for f in (1.0, 2.0))}).parameters
    assert [e.frequency for e in table.spectrum] == [1.0, 2.0]
    assert table.drift_correction is DriftCorrection.FULL


def test_list_properties_hand_out_copies_that_outlive_reassignment():
    source = entry(100.0)
    table = meas.EisParametersFrequencyTable(0.0, [source])
    source.frequency = 1.0
    assert table.spectrum[0].frequency == 100.0
    job = meas.EisFrequencyTableJob(table)
    params = job.parameters
    held = params.spectrum[0]
    params.spectrum.append(entry(5.0))
    assert len(params.spectrum) == 1
    params.spectrum = [entry(float(f)) for f in range(64)]  # frees the vector `held` came from
    del job
    gc.collect()
    held.frequency = 7.0
    assert held.frequency == 7.0
    assert params.spectrum[0].frequency == 0.0


def test_parameters_view_writes_through_and_copies_on_assignment():
    a = meas.EisGenerateJob(**GENERATE)
    b = meas.EisGenerateJob(**dict(GENERATE, bias=0.25))
    view = a.parameters
    view.bias = 0.5
    assert a.parameters.bias == 0.5
    a.parameters = b.parameters
    b.parameters.bias = 0.75
    assert a.parameters.bias == 0.25
    with pytest.raises(TypeError):
        a.parameters = meas.GeisVaGenerateJob(**GENERATE, **CURRENTS).parameters
