"""Job base class, job options and job information of a job that never ran."""

import pytest

import varnel_link as vl
from varnel_link import JobStatusDetailEnum, JobStatusEnum


@pytest.fixture(params=[vl.control.ReenumerateHardwareJob, vl.control.InitializeRtcJob])
def job(request):
    return request.param()


def test_new_job(job):
    assert isinstance(job, vl.AbstractMeasurementJob)
    assert job.was_successful() is False
    assert job.get_last_job_status() is JobStatusEnum.UNKNOWN
    assert job.get_last_job_error_message() == "no error occoured"
    info = job.get_last_job_info()
    assert info.get_job_id() == ""
    assert info.get_status_string() == "UNKNOWN"
    assert info.get_status_detail() is JobStatusDetailEnum.FAILED_TO_CREATE
    assert info.get_status_detail_string() == "FAILED_TO_CREATE"
    assert info.get_error_message() == "no error occoured"
    assert (info.get_creation_date(), info.get_start_date(), info.get_end_date()) == ("", "", "")
    assert info.get_user_metadata() == {}
    assert not info.get_job_options().bypass_queue
    assert not hasattr(job, "parameters")


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [((), {}, (False, False)), ((True,), {}, (True, False)), ((), {"discard_result_data": True}, (False, True)),
     ((None, 1), {}, (False, True))],
)
def test_job_options_construction(args, kwargs, expected):
    options = vl.JobOptions(*args, **kwargs)
    assert (options.bypass_queue, options.discard_result_data) == expected


def test_job_options_refuse_texts():
    with pytest.raises(TypeError):
        vl.JobOptions("yes")


def test_set_job_options_copies(job):
    options = vl.JobOptions(bypass_queue=True)
    job.set_job_options(options)
    options.discard_result_data = True
    assert (job.get_job_options().bypass_queue, job.get_job_options().discard_result_data) == (True, False)


def test_job_options_reference_changes_the_job(job):
    view = job.get_job_options()
    view.discard_result_data = True
    assert job.get_job_options().discard_result_data is True
    # The view keeps the job alive.
    del job
    assert view.discard_result_data is True


def test_last_job_info_is_a_snapshot_of_the_last_run():
    job = vl.control.ReenumerateHardwareJob()
    before = job.get_last_job_info()
    vl.VarnelLink("127.0.0.1").do_job(job)
    assert before.get_status() is JobStatusEnum.UNKNOWN
    info = job.get_last_job_info()
    assert info.get_status() is JobStatusEnum.FAILED
    assert info.get_status_detail_string() == "NOT_CONNECTED"
    assert info.get_error().get_error_code_enum() is vl.ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    assert job.get_last_job_error_message() == "no network connection has been established yet"


def test_user_metadata_is_a_copy(job):
    data = job.get_last_job_info().get_user_metadata()
    data["k"] = "v"
    assert job.get_last_job_info().get_user_metadata() == {}
