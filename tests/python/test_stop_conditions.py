"""Stop conditions: construction, opacity, and sharing between jobs."""

import gc

import pytest

import varnel_link as vl
from varnel_link import meas
from varnel_link.meas import stop

CONDITIONS = [
    (stop.MinLimitStopCondition, ("voltage", 1)),
    (stop.MaxLimitStopCondition, ("voltage", 3.0)),
    (stop.MinMaxLimitStopCondition, ("voltage", 3.0, -2.0)),  # minimum above maximum is the workstation's call
    (stop.IntegratingLimitStopCondition, ("current", "time", 10.0)),
    (stop.StabilityToleranceLimitStopCondition, ("voltage", -1e-4, 3.0)),
    (stop.InRangeStopCondition, ("", 0.1, 0.5)),
]


@pytest.mark.parametrize("cls,arguments", CONDITIONS, ids=[c.__name__ for c, _ in CONDITIONS])
def test_conditions_build_from_position_or_keyword(cls, arguments):
    condition = cls(*arguments)
    assert isinstance(condition, stop.AbstractStopCondition)
    names = cls.__init__.__doc__.split(":param ")[1:]
    keywords = {entry.split(":")[0]: value for entry, value in zip(names, arguments)}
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
