"""Stop conditions: construction, opacity, and sharing between jobs."""

import gc

import pytest

import varnel_link as vl
from varnel_link import meas
from varnel_link.meas import stop

CONDITIONS = [
    (stop.MinLimitStopCondition, {"for_dimension": "voltage", "minimum": 1}),
    (stop.MaxLimitStopCondition, {"for_dimension": "voltage", "maximum": 3.0}),
    # Minimum above maximum is the workstation's call.
    (stop.MinMaxLimitStopCondition, {"for_dimension": "voltage", "minimum": 3.0, "maximum": -2.0}),
    (stop.IntegratingLimitStopCondition, {"for_dimension": "current", "over_dimension": "time", "maximum": 10.0}),
    (stop.StabilityToleranceLimitStopCondition,
     {"for_dimension": "voltage", "stability_tolerance": -1e-4, "minimum_duration": 3.0}),
    (stop.InRangeStopCondition, {"for_dimension": "", "minimum": 0.1, "maximum": 0.5}),
]


@pytest.mark.parametrize("cls,keywords", CONDITIONS, ids=[c.__name__ for c, _ in CONDITIONS])
def test_conditions_build_from_position_or_keyword(cls, keywords):
    arguments = tuple(keywords.values())
    condition = cls(*arguments)
    assert isinstance(condition, stop.AbstractStopCondition)
    assert isinstance(cls(**keywords), cls)
    with pytest.raises(TypeError):
        cls(*arguments[1:], arguments[0])
    with pytest.raises(TypeError):
        cls(*arguments[:-1])


def test_conditions_are_opaque():
    condition = stop.MinLimitStopCondition("voltage", 1.0)
    with pytest.raises(AttributeError):
        condition.minimum
    with pytest.raises(AttributeError):
        condition.minimum = 2.0
    with pytest.raises(TypeError, match="No constructor defined"):
        stop.AbstractStopCondition()
    assert stop.AbstractStopCondition.__doc__ == "\n        Abstract base class for stop conditions.\n"
    assert vl.meas.stop is stop and stop.__doc__ == meas.__doc__


def test_one_condition_serves_several_jobs_after_its_object_is_gone(connected):
    condition = stop.IntegratingLimitStopCondition("current", "time", 10.0)
    jobs = [meas.OcvJob(1.0, 10.0, stop_conditions=[stop.MinMaxLimitStopCondition("voltage", -2.0, 3.0), condition])
            for _ in range(2)]
    del condition
    gc.collect()
    for job in jobs:
        error = connected.do_job(job)
        assert not error, job.get_last_job_error_message()
