"""DC technique bindings: constructors, the parameters view, and the requests the double accepts."""

import gc

import pytest

import varnel_link as vl
from varnel_link import meas
from varnel_link.meas import stop

# Each technique with the values of its documented example, in record order.
DC_TECHNIQUES = [
    (meas.CvJob, dict(start_value=0.0, first_vertex=1.0, second_vertex=-1.0, end_value=0.0, scan_rate=0.1,
                      output_data_rate=25.0, num_cycles=2.5, autorange=True, current_range=0.01,
                      turn_limit_check=False, upper_turn_boundary=0.01, lower_turn_boundary=-0.01, step_height=0.0,
                      ir_drop=0.0)),
    (meas.DpvJob, dict(start_value=0.0, step_value=0.01, pulse_value=0.05, end_value=1.5, step_time=0.5,
                       pulse_time=0.1, invert_pulse=False, output_data_rate=200.0, current_range=0.1)),
    (meas.FastCyclingJob, dict(first_step=0.001, second_step=-0.001, end_value=0.0, step_time=1.0,
                               output_data_rate=1000.0, num_cycles=10.0, autorange=False, current_range=0.001,
                               turn_limit_check=True, upper_turn_boundary=1.5, lower_turn_boundary=0.5)),
    (meas.NpvJob, dict(base_value=0.0, start_value=0.0, step_value=0.1, end_value=1.5, step_time=1.0, pulse_time=0.1,
                       output_data_rate=200.0, current_range=0.1)),
    (meas.OcvJob, dict(duration=10.0, output_data_rate=10.0)),
    (meas.PogaJob, dict(bias=1.0, duration=5.0, output_data_rate=25.0, autorange=True, current_range=0.1)),
    (meas.RampJob, dict(start_value=0.0, end_value=1.0, scan_rate=0.1, step_height=0.0, output_data_rate=10.0,
                        autorange=True, current_range=0.1)),
    (meas.SteadyStairsJob, dict(start_value=0.0, end_value=1.0, step_time=2.0, step_height=0.01, hold_time=1.0,
                                stability_tolerance=0.01, output_data_rate=10.0, autorange=True, current_range=0.1)),
    (meas.SwvJob, dict(start_value=0.0, step_value=0.01, amplitude=0.05, end_value=1.5, period=0.4,
                       output_data_rate=200.0, current_range=0.1)),
    (meas.WaveJob, dict(output_data_rate=1000.0, value_rate=100.0, repetitions=1, current_range=0.01,
                        values=[0.0, 0.5, 1.0, 0.5, 0.0, -0.5, -1.0, -0.5, 0.0], bias=0.0)),
    (meas.WaveFileJob, dict(output_data_rate=1000.0, value_rate=1000.0, repetitions=1, current_range=0.001,
                            resource_id="triangular-wave-resource-uuid", bias=0.0)),
]
IDS = [cls.__name__ for cls, _ in DC_TECHNIQUES]


def record(job, names):
    return {name: getattr(job.parameters, name) for name in names}


@pytest.mark.parametrize("cls,values", DC_TECHNIQUES, ids=IDS)
def test_positional_and_keyword_calls_build_the_same_record(cls, values):
    positional = cls(*values.values())
    keyword = cls(**dict(reversed(list(values.items()))))
    assert record(positional, values) == values
    assert record(keyword, values) == values
    assert isinstance(positional, vl.AbstractMeasurementJob)
    assert positional.get_last_job_status() is vl.JobStatusEnum.UNKNOWN
    assert positional.__init__.__doc__.rstrip().endswith("-job-uuid-example\"\n          }")
    with pytest.raises(TypeError):
        cls(*list(values.values())[1:])
    with pytest.raises(TypeError):
        cls(**values, step_time_typo=1.0)


@pytest.mark.parametrize("cls,values", DC_TECHNIQUES, ids=IDS)
def test_each_technique_runs_on_the_double(connected, cls, values):
    # The double refuses any start request whose parameters differ in order or kind from the wire form.
    rows = []
    handler = vl.VarnelLinkEventHandler.make_live_data_rows_event_handler(rows.extend)
    connected.set_event_handler(handler)
    job = cls(*values.values(), {"sample": "A1", b"raw": bytearray(b"x")},
              [stop.MaxLimitStopCondition("current", 1.0), None])
    error = connected.do_job(job)
    assert not error, job.get_last_job_error_message()
    assert job.get_last_job_info().get_user_metadata() == {"sample": "A1", "raw": "x"}
    dataset = connected.get_job_result_data(job)
    assert isinstance(dataset, vl.DcDataset)
    assert dataset.get_dc_dimensions() == ["time", "potential", "current"]
    assert dataset.get_row_count() == len(rows) > 0
    assert dataset.get_tracks() == [list(column) for column in zip(*rows)]


@pytest.mark.parametrize(
    "name,given,stored",
    [
        ("num_cycles", 2.5, 2.5),
        ("scan_rate", 1, 1.0),
        ("scan_rate", True, 1.0),
        ("ir_drop", -0.5, -0.5),
        ("autorange", 1, True),
        ("autorange", None, False),
        ("autorange", 0.0, False),
    ],
)
def test_values_are_converted_not_judged(name, given, stored):
    values = dict(DC_TECHNIQUES[0][1])
    values[name] = given
    job = meas.CvJob(**values)
    read = getattr(job.parameters, name)
    assert read == stored and type(read) is type(stored)


@pytest.mark.parametrize("name,given", [("autorange", "yes"), ("scan_rate", "0.1"), ("scan_rate", None)])
def test_unconvertible_values_are_refused(name, given):
    values = dict(DC_TECHNIQUES[0][1])
    values[name] = given
    with pytest.raises(TypeError):
        meas.CvJob(**values)
    job = meas.CvJob(**DC_TECHNIQUES[0][1])
    with pytest.raises(TypeError):
        setattr(job.parameters, name, given)
    assert getattr(job.parameters, name) == DC_TECHNIQUES[0][1][name]


def test_meta_data_must_be_a_dict_of_text():
    with pytest.raises(RuntimeError, match="^Unable to cast Python instance of type "):
        meas.OcvJob(1.0, 2.0, {"sample": 1})
    with pytest.raises(TypeError):
        meas.OcvJob(1.0, 2.0, [("sample", "A1")])


def test_stop_conditions_accept_any_sequence_of_conditions():
    condition = stop.MinLimitStopCondition("voltage", 1.0)
    meas.OcvJob(1.0, 2.0, {}, (condition,))
    meas.OcvJob(1.0, 2.0, {}, (c for c in [condition, condition]))
    meas.OcvJob(1.0, 2.0, stop_conditions=[None])
    for refused in ("min", [1.0], [condition, "max"]):
        with pytest.raises(TypeError):
            meas.OcvJob(1.0, 2.0, {}, refused)


def test_parameters_is_a_live_view_that_keeps_its_job():
    view = meas.CvJob(**DC_TECHNIQUES[0][1]).parameters
    gc.collect()
    view.scan_rate = 0.2
    assert view.scan_rate == 0.2
    with pytest.raises(AttributeError):
        view.scan_rat = 0.3
    with pytest.raises(TypeError):
        meas.CvParametersPy()


def test_assigning_parameters_copies_them():
    a = meas.CvJob(**DC_TECHNIQUES[0][1])
    b = meas.CvJob(**dict(DC_TECHNIQUES[0][1], scan_rate=0.5))
    view = a.parameters
    a.parameters = b.parameters
    b.parameters.scan_rate = 0.7
    del a
    gc.collect()
    assert view.scan_rate == 0.5  # the earlier view shows the new record of the job it keeps alive
    with pytest.raises(TypeError):
        b.parameters = None
    with pytest.raises(TypeError):
        b.parameters = meas.RampJob(**DC_TECHNIQUES[6][1]).parameters
    assert b.parameters.scan_rate == 0.7


def test_a_changed_view_is_what_the_next_run_sends(connected):
    job = meas.SteadyStairsJob(**DC_TECHNIQUES[7][1])
    job.parameters.end_value = 2.0
    assert not connected.do_job(job)
    assert connected.get_job_result_data(job).get_dc_track("potential")[-1] == pytest.approx(2.0)


def test_wave_values_convert_and_read_as_copies():
    job = meas.WaveJob(1000.0, 100.0, True, 0.01, (v for v in [0, 0.5, 1]))
    params = job.parameters
    assert (params.repetitions, params.values, params.bias) == (1, [0.0, 0.5, 1.0], 0.0)
    params.values.append(2.0)
    assert params.values == [0.0, 0.5, 1.0]
    params.values = (4, 5)
    assert params.values == [4.0, 5.0]
    with pytest.raises(TypeError):
        params.values = [1.0, "x"]
    assert params.values == [4.0, 5.0]
    assert meas.WaveJob(1.0, 1.0, 1, 0.1, []).parameters.values == []
    for repetitions in (1.0, -1, 2**64):
        with pytest.raises(TypeError):
            meas.WaveJob(1.0, 1.0, repetitions, 0.1, [])
    with pytest.raises(TypeError):
        meas.WaveJob(1.0, 1.0, 1, 0.1, [], {"sample": "A1"})  # the sixth argument is bias


def test_wave_file_takes_text_or_bytes():
    job = meas.WaveFileJob(1.0, 1.0, 2, 0.1, b"res-1", meta_data={"a": "b"})
    assert job.parameters.resource_id == "res-1"
    job.parameters.bias = 2.0
    assert job.parameters.bias == 2.0
    with pytest.raises(TypeError):
        meas.WaveFileJob(1.0, 1.0, 2, 0.1, 17)
