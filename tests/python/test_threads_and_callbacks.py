"""Threads and callbacks: one job run at a time, blocking calls refused inside library callbacks, and
callbacks that refer to their facade no longer keeping it alive. Where the old fault was a hang, heap
damage or a facade that stayed alive, the case runs in a child interpreter."""

import gc
import os
import weakref

import pytest

import varnel_link as vl
from child import finish_child, run_child, start_child
from peers import ScriptedWorkstation, wait_for
from varnel_link import VarnelLinkEventHandler as Handler


def test_a_job_runs_in_one_call_at_a_time():
    # Two threads hand one job to two facades: one call runs it, the other is refused at once.
    with ScriptedWorkstation() as peer:
        report = run_child("""
            links = [vl.VarnelLink("127.0.0.1", "{port}") for _ in range(2)]
            assert not any(link.connect() for link in links)
            job = vl.control.ReenumerateHardwareJob()
            outcomes = []
            changed = threading.Condition()

            def run(link):
                try:
                    outcome = link.do_job(job).get_error_code_enum().name
                except RuntimeError:
                    outcome = "RuntimeError"
                with changed:
                    outcomes.append(outcome)
                    changed.notify_all()

            threads = [threading.Thread(target=run, args=(link,)) for link in links]
            for thread in threads:
                thread.start()
            with changed:
                changed.wait_for(lambda: outcomes, 10)
            # The job never ends on this workstation: release the call that runs it.
            for link in links:
                link.cancel_pending_operations()
            for thread in threads:
                thread.join()
            report = {{"outcomes": sorted(outcomes)}}

            # Released again afterwards: the next run of the job is not refused.
            again = threading.Thread(target=run, args=(links[0],))
            again.start()
            while len(outcomes) < 3 and again.is_alive():
                links[0].cancel_pending_operations()
                again.join(0.05)
            report["again"] = outcomes[2:]
            for link in links:
                link.disconnect()
            print(json.dumps(report))
            """, port=peer.port)
    assert report == {"outcomes": ["RuntimeError", "STOPPED_MANUALLY"], "again": ["STOPPED_MANUALLY"]}


BLOCKING_CALLS = ["do_job", "wait_for_job_to_finish", "check_job_parameters", "get_job_result_data",
                  "get_workstation_status", "get_job_info_list", "retrieve_resource", "id", "connect",
                  "disconnect"]


def test_blocking_calls_inside_callbacks_are_refused():
    if not os.environ.get("VARNEL_WORKSTATION_DOUBLE"):
        pytest.skip("VARNEL_WORKSTATION_DOUBLE does not name the workstation double executable")
    report = run_child("""
        double, port = start_double()
        link = vl.VarnelLink("127.0.0.1", port)
        spare = vl.control.ReenumerateHardwareJob()
        calls = {{
            "do_job": lambda: link.do_job(vl.control.ReenumerateHardwareJob()),
            "wait_for_job_to_finish": lambda: link.wait_for_job_to_finish(spare),
            "check_job_parameters": lambda: link.check_job_parameters(spare),
            "get_job_result_data": lambda: link.get_job_result_data(spare),
            "get_workstation_status": link.get_workstation_status,
            "get_job_info_list": link.get_job_info_list,
            "retrieve_resource": lambda: link.retrieve_resource(vl.Resource.from_id(vl.ResourceTypeEnum.WAVE, "a")),
            "id": link.id,
            "connect": link.connect,
            "disconnect": link.disconnect,
        }}
        outcomes = {{}}
        statuses = []
        changed = threading.Condition()

        def attempt(where):
            for name, call in calls.items():
                try:
                    call()
                    outcome = "returned"
                except RuntimeError:
                    outcome = "RuntimeError"
                outcomes.setdefault(where, {{}})[name] = outcome
            with changed:
                changed.notify_all()

        def on_status(status):
            statuses.append(status.name)
            if status is vl.VarnelLinkConnectionStatusEnum.CONNECTED:
                attempt("connection status")
            with changed:
                changed.notify_all()

        link.set_connection_status_callback(on_status)
        link.set_event_handler(vl.VarnelLinkEventHandler.make_job_done_event_handler(lambda info: attempt("job done")))
        link.set_event_handler(vl.VarnelLinkEventHandler.make_job_status_update_event_handler(
            lambda status, info: attempt("job status") if status is vl.JobStatusEnum.RUNNING else None))
        assert not link.connect()
        assert not link.do_job(vl.control.ReenumerateHardwareJob())
        with changed:
            changed.wait_for(lambda: len(outcomes) == 3, 10)
        report = {{"outcomes": outcomes, "connected": link.is_connected()}}

        # disconnect() refused inside a callback left the status callback in place: a loss is reported.
        double.stdin.close()
        with changed:
            changed.wait_for(lambda: "DISCONNECTED" in statuses, 10)
        report["statuses"] = statuses
        link.disconnect()
        double.wait(10)
        print(json.dumps(report))
        """)
    refused = dict.fromkeys(BLOCKING_CALLS, "RuntimeError")
    assert report == {"outcomes": dict.fromkeys(["connection status", "job status", "job done"], refused),
                      "connected": True, "statuses": ["CONNECTED", "DISCONNECTED"]}


CYCLES = [("VarnelLink", "status callback"), ("VarnelLink", "event handler"), ("VarnelLinkExc", "both")]


def test_a_facade_in_a_cycle_with_its_callbacks_is_collected():
    # Each facade is kept alive only by a cycle through its own callbacks. The child collects them and then
    # waits, so that a connection still open is the collector's doing and not the end of the process.
    with ScriptedWorkstation() as peer:
        child = start_child("""
            import gc, weakref
            Handler = vl.VarnelLinkEventHandler

            def facade_in_a_cycle(cls, through):
                link = cls("127.0.0.1", "{port}")
                statuses = []
                if through in ("status callback", "both"):
                    link.set_connection_status_callback(lambda status: statuses.append(status) or link)
                if through in ("event handler", "both"):
                    link.set_event_handler(Handler.make_job_done_event_handler(lambda info: link))
                assert not link.connect()
                # The CONNECTED report comes after connect() has returned.
                deadline = time.monotonic() + 10
                while through != "event handler" and not statuses and time.monotonic() < deadline:
                    time.sleep(0.01)
                return weakref.ref(link)

            def collected(link):
                # A callback still running on the library's thread holds its facade until it returns.
                deadline = time.monotonic() + 10
                while gc.collect() is not None and link() is not None and time.monotonic() < deadline:
                    time.sleep(0.01)
                return link() is None

            report = {{}}
            for name, through in {cycles!r}:
                report[name + " through " + through] = collected(facade_in_a_cycle(getattr(vl, name), through))
            print(json.dumps(report), flush=True)
            sys.stdin.read()
            """, port=peer.port, cycles=CYCLES)
        closed = peer.wait_for_close(count=len(CYCLES), timeout=20)
        report = finish_child(child)
    assert report == {name + " through " + through: True for name, through in CYCLES}
    assert closed, "a collected facade's connection stays open"


def test_collecting_a_facade_leaves_a_shared_handler_working(connected):
    calls = []
    handler = Handler.make_job_done_event_handler(calls.append)

    def doomed_facade():
        link = vl.VarnelLink("127.0.0.1")
        link.set_event_handler(handler)
        link.set_connection_status_callback(lambda status: link)
        return weakref.ref(link)

    doomed = doomed_facade()
    connected.set_event_handler(handler)
    gc.collect()
    assert doomed() is None
    assert not connected.do_job(vl.control.ReenumerateHardwareJob())
    assert wait_for(lambda: calls)
