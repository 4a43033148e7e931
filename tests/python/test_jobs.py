"""Jobs through both facades, event handlers and callbacks, and the interpreter lock around waits."""

import contextlib
import datetime
import gc
import struct
import sys
import threading
import time

import pytest

import varnel_link as vl
from varnel_link import ErrorCodeEnum, JobStatusEnum, VarnelLinkEventHandler as Handler


def test_run_job(connected):
    job = vl.control.ReenumerateHardwareJob()
    before = job.get_last_job_info()
    error = connected.do_job(job)
    assert not error, str(error)
    assert job.was_successful()
    assert job.get_last_job_status() is JobStatusEnum.FINISHED
    job_id = job.get_last_job_info().get_job_id()
    assert len(job_id) > 4
    # A snapshot: what was read before the run stays as it was.
    assert before.get_job_id() == ""

    info = connected.get_job_info(job)
    assert isinstance(info, vl.JobInfo)
    assert info.get_status_string() == "FINISHED"
    assert info.get_status_detail_string() == "RUN_TO_COMPLETION"
    assert [i.get_job_id() for i in connected.get_job_info_list()] == [job_id]
    assert connected.get_job_info_list(True) == []

    assert not connected.wait_for_job_to_finish(job)
    assert not connected.check_job_parameters(job)
    result = connected.get_job_result_data(job)
    assert isinstance(result, vl.ErrorObject)
    assert result.get_error_code_enum() is ErrorCodeEnum.ID_NOT_FOUND


def test_job_options_and_meta_travel(connected):
    job = vl.control.InitializeRtcJob()
    job.set_job_options(vl.JobOptions(bypass_queue=True, discard_result_data=True))
    assert not connected.do_job(job)
    options = job.get_last_job_info().get_job_options()
    assert (options.bypass_queue, options.discard_result_data) == (True, True)
    result = connected.get_job_result_data(job)
    assert result.get_error_code_enum() is ErrorCodeEnum.RESULT_DATA_DISCARDED


def test_raising_facade_runs_a_job(workstation):
    link = vl.VarnelLinkExc(workstation.host, workstation.port)
    assert not link.connect()
    try:
        job = vl.control.ReenumerateHardwareJob()
        assert not link.do_job(job)
        assert not link.wait_for_job_to_finish(job)
        assert link.get_job_info(job).get_job_id() == job.get_last_job_info().get_job_id()
        assert len(link.get_job_info_list()) == 1
        assert not link.check_job_parameters(job)
        with pytest.raises(vl.VarnelLinkException) as caught:
            link.get_job_result_data(job)
        assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.ID_NOT_FOUND
    finally:
        link.disconnect()


def test_status_and_done_handlers(connected):
    received = []
    status_handler = Handler.make_job_status_update_event_handler(lambda s, info: received.append(("status", s, info)))
    done_handler = Handler.make_job_done_event_handler(lambda info: received.append(("done", info)))
    connected.set_event_handler(status_handler)
    connected.set_event_handler(done_handler)
    job = vl.control.ReenumerateHardwareJob()
    assert not connected.do_job(job)
    deadline = time.monotonic() + 5
    while not any(kind == "done" for kind, *_ in received) and time.monotonic() < deadline:
        time.sleep(0.01)
    statuses = [entry for entry in received if entry[0] == "status"]
    assert statuses and statuses[0][1] is JobStatusEnum.RUNNING
    assert isinstance(statuses[0][2], vl.JobInfo)
    done = [entry[1] for entry in received if entry[0] == "done"]
    assert len(done) == 1
    assert done[0].get_job_id() == job.get_last_job_info().get_job_id()
    # A kept record is a copy: a second run does not change it.
    first_id = done[0].get_job_id()

    connected.clear_event_handler(done_handler)
    # A handler still set sees the next job's end; the cleared one, called in the same delivery, must not.
    later = []
    connected.set_event_handler(Handler.make_job_done_event_handler(later.append))
    assert not connected.do_job(vl.control.ReenumerateHardwareJob())
    deadline = time.monotonic() + 5
    while not later and time.monotonic() < deadline:
        time.sleep(0.01)
    assert len(later) == 1
    assert len([entry for entry in received if entry[0] == "done"]) == 1
    assert done[0].get_job_id() == first_id


def test_handler_survives_its_python_reference(connected):
    calls = []
    connected.set_event_handler(Handler.make_job_done_event_handler(calls.append))
    gc.collect()
    assert not connected.do_job(vl.control.ReenumerateHardwareJob())
    deadline = time.monotonic() + 5
    while not calls and time.monotonic() < deadline:
        time.sleep(0.01)
    assert len(calls) == 1


def test_callback_exceptions_go_to_the_unraisable_hook(connected, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    calls = []

    def failing(status, info):
        calls.append(status)
        raise ValueError("from the callback")

    connected.set_event_handler(Handler.make_job_status_update_event_handler(failing))
    connected.set_event_handler(Handler.make_job_done_event_handler(lambda info: 1 / 0))
    for _ in range(2):
        assert not connected.do_job(vl.control.ReenumerateHardwareJob())
    deadline = time.monotonic() + 5
    while len(reported) < 4 and time.monotonic() < deadline:
        time.sleep(0.01)
    # Every event reached its callable; every failure was reported and none stopped delivery.
    assert len(calls) == 2
    kinds = sorted(type(entry.exc_value).__name__ for entry in reported)
    assert kinds == ["ValueError", "ValueError", "ZeroDivisionError", "ZeroDivisionError"]
    assert connected.is_connected()


def test_wrong_arity_callback_is_reported(connected, monkeypatch):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    connected.set_event_handler(Handler.make_job_done_event_handler(lambda: None))
    assert not connected.do_job(vl.control.ReenumerateHardwareJob())
    deadline = time.monotonic() + 5
    while not reported and time.monotonic() < deadline:
        time.sleep(0.01)
    assert isinstance(reported[0].exc_value, TypeError)


class BlockingHandler:
    """A status handler that holds the receiving thread until released, without the interpreter lock."""

    def __init__(self):
        self.entered = threading.Event()
        self.release = threading.Event()

    def __call__(self, status, info):
        self.entered.set()
        self.release.wait(10)


@contextlib.contextmanager
def receiver_held_by_a_callback(link, release_after=0.3):
    """Runs a job in a thread whose status callback holds the receiving thread; a Python timer releases
    it, so the release only comes while the caller's own call has let go of the interpreter lock."""
    blocker = BlockingHandler()
    link.set_event_handler(Handler.make_job_status_update_event_handler(blocker))
    results = []
    thread = threading.Thread(target=lambda: results.append(link.do_job(vl.control.ReenumerateHardwareJob())))
    thread.start()
    assert blocker.entered.wait(5)
    timer = threading.Timer(release_after, blocker.release.set) if release_after is not None else None
    if timer is not None:
        timer.start()
    try:
        yield blocker, results
    finally:
        blocker.release.set()
        thread.join(10)
        if timer is not None:
            timer.cancel()


def test_query_waiting_behind_a_callback_does_not_time_out(connected):
    connected.set_request_timeout(datetime.timedelta(seconds=3))
    with receiver_held_by_a_callback(connected) as (_, results):
        started = time.monotonic()
        status = connected.get_workstation_status()
        assert isinstance(status, vl.WorkstationStatus), str(status)
        assert time.monotonic() - started < 2.5
    assert results and not results[0]


def test_registering_handlers_while_a_callback_waits(connected):
    extra = Handler.make_job_done_event_handler(lambda info: None)
    done = threading.Event()

    def register():
        connected.set_event_handler(extra)
        connected.clear_event_handler(extra)
        done.set()

    with receiver_held_by_a_callback(connected) as (_, results):
        threading.Thread(target=register, daemon=True).start()
        assert done.wait(5), "handler registration deadlocked against a waiting callback"
    assert results and not results[0]


# Facades whose receiving thread a failed run below left stuck: dropping them would wait for it forever.
_stuck_facades = []


@pytest.mark.parametrize("change", ["set_event_handler", "clear_event_handler"])
def test_changing_handlers_inside_a_callback_is_refused(workstation, monkeypatch, change):
    # The receiving thread holds its handler table while a callback runs: a change made from there
    # must be refused, not wait for that very thread.
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    link = vl.VarnelLink(workstation.host, workstation.port)
    other = Handler.make_job_done_event_handler(lambda info: None)
    handler = Handler.make_job_done_event_handler(lambda info: getattr(link, change)(other))
    link.set_event_handler(handler)
    assert not link.connect()
    answers = []
    assert not link.do_job(vl.control.ReenumerateHardwareJob())
    query = threading.Thread(target=lambda: answers.append(link.get_workstation_status()), daemon=True)
    query.start()
    query.join(5)
    if not answers or not isinstance(answers[0], vl.WorkstationStatus):
        _stuck_facades.append(link)
        pytest.fail(f"the receiving thread is stuck: {[str(answer) for answer in answers]}")
    deadline = time.monotonic() + 5
    while not reported and time.monotonic() < deadline:
        time.sleep(0.01)
    link.disconnect()
    assert [type(entry.exc_value) for entry in reported] == [RuntimeError]


def test_cancel_pending_operations_from_another_thread(connected):
    with receiver_held_by_a_callback(connected, release_after=None) as (blocker, results):
        connected.cancel_pending_operations()
        blocker.release.set()
    assert results[0].get_error_code_enum() is ErrorCodeEnum.STOPPED_MANUALLY
    assert connected.is_connected()


def drop_connected_facade_in_a_thread(workstation):
    link = vl.VarnelLink(workstation.host, workstation.port)
    link.set_connection_status_callback(lambda status: None)
    link.set_event_handler(Handler.make_job_done_event_handler(lambda info: None))
    assert not link.connect()
    assert not link.do_job(vl.control.ReenumerateHardwareJob())
    done = threading.Event()

    def drop():
        nonlocal link
        del link
        gc.collect()
        done.set()

    worker = threading.Thread(target=drop, daemon=True)
    worker.start()
    assert done.wait(10), "dropping a connected facade deadlocked"


def test_dropping_a_connected_facade(workstation):
    drop_connected_facade_in_a_thread(workstation)


def test_dropping_a_facade_after_a_subinterpreter_existed(workstation):
    # Once a sub-interpreter existed, PyGILState_Check answers "held" on every thread: the callables
    # the library drops without the lock must still take it.
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interpreters.destroy(interpreters.create(isolated=True))
    drop_connected_facade_in_a_thread(workstation)


def test_log_and_live_data_callbacks(scripted_workstation):
    link = vl.VarnelLink(scripted_workstation.host, scripted_workstation.port)
    received = {"log": [], "rows": [], "finished": []}
    link.set_event_handler(Handler.make_job_log_message_event_handler(lambda *args: received["log"].append(args)))
    link.set_event_handler(Handler.make_live_data_rows_event_handler(received["rows"].append))
    link.set_event_handler(Handler.make_live_data_finished_event_handler(received["finished"].append))
    # Handlers stored before connect are applied to the new session.
    assert not link.connect()
    try:
        job = vl.control.ReenumerateHardwareJob()
        assert not link.do_job(job)
        deadline = time.monotonic() + 5
        while not received["finished"] and time.monotonic() < deadline:
            time.sleep(0.01)
        job_id = job.get_last_job_info().get_job_id()
        assert received["log"] == [(job_id, vl.LogSeverityEnum.WARNING, "2026-01-01T00:00:01Z", "scripted job running")]
        assert received["rows"] == [[[0.0, 1.5], [0.5, 2.5]]]
        assert [info.get_job_id() for info in received["finished"]] == [job_id]
    finally:
        link.disconnect()


def test_result_data_of_a_dc_job(scripted_workstation):
    link = vl.VarnelLink(scripted_workstation.host, scripted_workstation.port)
    assert not link.connect()
    try:
        job = vl.control.ReenumerateHardwareJob()
        assert not link.do_job(job)
        results = link.get_available_resources(vl.ResourceTypeEnum.JOB_RESULT)
        assert [r.get_size() for r in results] == [4 * 8]
        assert struct.unpack("<4d", link.retrieve_resource(results[0])) == (0.0, 0.5, 1.5, 2.5)
        if not hasattr(vl, "DcDataset"):
            pytest.skip("the dataset classes are not registered in this build")
        dataset = link.get_job_result_data(job)
        assert type(dataset) is vl.DcDataset
        assert isinstance(dataset, vl.DataSet)
    finally:
        link.disconnect()
