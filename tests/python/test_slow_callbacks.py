"""Waiting calls beside callbacks that take long or do not return: Ctrl-C and cancel_pending_operations
end a job at once, disconnect() drops the live data still queued, and Ctrl-C ends a disconnect that waits
for a running callback, as well as a connect or disconnect that waits for such an interrupted one. Each case runs in a child interpreter with its own workstation double; the
callbacks there wait up to 20 s, which is what a call that waits for them takes."""

import pytest

from child import run_child

# A live-rows callback that does not return until the script lets it (or 20 s pass).
BLOCKED_CALLBACK = """
release, started = threading.Event(), threading.Event()
def on_rows(rows):
    started.set()
    release.wait(20)
link.set_event_handler(vl.VarnelLinkEventHandler.make_live_data_rows_event_handler(on_rows))
"""

# Sends SIGINT to the script itself; the delay of KeyboardInterrupt is measured from the sending.
ON_SIGINT = """
report = {{}}
def interrupt():
    report["asked"] = time.monotonic()
    os.kill(os.getpid(), signal.SIGINT)
"""

JOB_BESIDE_BLOCKED_CALLBACK = """
double, port = start_double()
link = vl.VarnelLink("127.0.0.1", port)
link.set_request_timeout(datetime.timedelta(seconds=60))
assert not link.connect()
""" + BLOCKED_CALLBACK + ON_SIGINT + """
job = vl.meas.OcvJob(10.0, 10.0)

def stop():
    started.wait(20)
    time.sleep(0.5)
    {stop}
threading.Thread(target=stop, daemon=True).start()
try:
    report["result"] = link.do_job(job).get_error_code_enum().name
except KeyboardInterrupt:
    report["result"] = "interrupted"
report["delay"] = time.monotonic() - report["asked"]
report["job_error"] = job.get_last_job_info().get_error().get_error_code_enum().name
report["connected"] = link.is_connected()
release.set()
report["usable"] = not isinstance(link.get_workstation_status(), vl.ErrorObject)
link.disconnect()
double.stdin.close()
double.wait(10)
print(json.dumps(report))
"""

STOPS = {
    "ctrl-c": ("interrupt()", "interrupted"),
    "cancel from another thread": ('report["asked"] = time.monotonic()\n    link.cancel_pending_operations()',
                                   "STOPPED_MANUALLY"),
}


@pytest.mark.parametrize("how", list(STOPS))
def test_a_job_ends_at_once_while_a_callback_does_not_return(how):
    stop, result = STOPS[how]
    report = run_child(JOB_BESIDE_BLOCKED_CALLBACK, timeout=60, stop=stop)
    assert report.pop("delay") < 1.0
    assert report == {"asked": report["asked"], "result": result, "job_error": "STOPPED_MANUALLY",
                      "connected": True, "usable": True}


BACKLOG = """
double, port = start_double("--streaming-jobs")
link = vl.VarnelLink("127.0.0.1", port)
assert not link.connect()
""" + ON_SIGINT + """
calls, late, disconnecting = [0], [0], [False]
def on_rows(rows):
    late[0] += disconnecting[0]
    calls[0] += 1
    time.sleep(0.01)
link.set_event_handler(vl.VarnelLinkEventHandler.make_live_data_rows_event_handler(on_rows))

def interrupt_later():
    # Rows come every 0.5 ms and take 10 ms each: a second builds a backlog of many seconds.
    while not calls[0]:
        time.sleep(0.01)
    time.sleep(1.0)
    interrupt()
threading.Thread(target=interrupt_later, daemon=True).start()
try:
    link.do_job(vl.control.ReenumerateHardwareJob())
    report["job"] = "returned"
except KeyboardInterrupt:
    report["job"] = "interrupted"
disconnecting[0] = True
start = time.monotonic()
link.disconnect()
report["disconnect"] = time.monotonic() - start
report["late"] = late[0]
double.stdin.close()
double.wait(10)
print(json.dumps(report))
"""


def test_disconnect_drops_a_backlog_of_live_data():
    report = run_child(BACKLOG, timeout=90)
    assert report["job"] == "interrupted"
    # The callback already running may finish; nothing queued behind it is delivered.
    assert report["late"] <= 1
    assert report["disconnect"] < 1.5


DISCONNECT_BESIDE_BLOCKED_CALLBACK = """
double, port = start_double()
link = vl.VarnelLink("127.0.0.1", port)
link.set_request_timeout(datetime.timedelta(seconds=60))
assert not link.connect()
""" + BLOCKED_CALLBACK + ON_SIGINT + """
job_result = []
runner = threading.Thread(target=lambda: job_result.append(link.do_job(vl.meas.OcvJob(10.0, 10.0))))
runner.start()
started.wait(20)

def interrupt_later():
    time.sleep(0.5)
    interrupt()
threading.Thread(target=interrupt_later, daemon=True).start()
try:
    link.disconnect()
    report["disconnect"] = "returned"
except KeyboardInterrupt:
    report["disconnect"] = "interrupted"
report["delay"] = time.monotonic() - report["asked"]
release.set()
runner.join(20)
report["job_returned"] = bool(job_result)
deadline = time.monotonic() + 10
while link.is_connected() and time.monotonic() < deadline:
    time.sleep(0.01)
report["connected"] = link.is_connected()
double.stdin.close()
double.wait(10)
print(json.dumps(report))
"""


def test_ctrl_c_ends_a_disconnect_that_waits_for_a_callback():
    report = run_child(DISCONNECT_BESIDE_BLOCKED_CALLBACK, timeout=60)
    assert report["delay"] < 1.0
    assert report["disconnect"] == "interrupted"
    assert report["job_returned"]
    assert report["connected"] is False


AFTER_INTERRUPTED_DISCONNECT = """
double, port = start_double()
link = vl.VarnelLink("127.0.0.1", port)
link.set_request_timeout(datetime.timedelta(seconds=60))
assert not link.connect()
""" + BLOCKED_CALLBACK + ON_SIGINT + """
runner = threading.Thread(target=lambda: link.do_job(vl.meas.OcvJob(10.0, 10.0)), daemon=True)
runner.start()
started.wait(20)
threading.Timer(0.5, interrupt).start()
try:
    link.disconnect()
except KeyboardInterrupt:
    pass
report["first"] = time.monotonic() - report["asked"]
start = time.monotonic()
status = link.get_workstation_status()
report["query"] = status.get_error_code_enum().name if isinstance(status, vl.ErrorObject) else "answered"
report["query_time"] = time.monotonic() - start

# The callback still runs, and with it the disconnect, in the background.
threading.Timer(0.5, interrupt).start()
try:
    link.{call}()
    report["second"] = "returned"
except KeyboardInterrupt:
    report["second"] = "interrupted"
report["delay"] = time.monotonic() - report["asked"]
report["connected"] = link.is_connected()

# Once the callback returns, connect waits for the background disconnect and then connects.
threading.Timer(0.5, release.set).start()
report["reconnected"] = not link.connect() and link.is_connected()
link.disconnect()
runner.join(20)
double.stdin.close()
double.wait(10)
print(json.dumps(report))
"""


@pytest.mark.parametrize("call", ["connect", "disconnect"])
def test_ctrl_c_ends_a_call_that_waits_for_an_interrupted_disconnect(call):
    report = run_child(AFTER_INTERRUPTED_DISCONNECT, timeout=60, call=call)
    assert report.pop("first") < 1.0
    assert report.pop("delay") < 1.0
    # Other calls do not wait for the disconnect: the connection is already gone for them.
    assert report.pop("query_time") < 1.0
    assert report == {"asked": report["asked"], "query": "CONNECTION_NOT_ESTABLISHED", "second": "interrupted",
                      "connected": False, "reconnected": True}
