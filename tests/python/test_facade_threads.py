"""One facade used from several Python threads at once. A crash is the failure, so each scenario runs in a
child process of its own, bounded in time."""

import subprocess
import sys

_CONNECT_LOOP_BESIDE_CALLS = """
import sys, threading
import varnel_link as vl
from varnel_link import ErrorCodeEnum as Code

host, port = sys.argv[1:3]
link = vl.VarnelLink(host, port)
allowed = {Code.CONNECTION_NOT_ESTABLISHED, Code.CONNECTION_WAS_CLOSED, Code.CONNECTION_BROKEN}
stop = threading.Event()
unexpected = []

def check(result):
    if isinstance(result, vl.ErrorObject) and result and result.get_error_code_enum() not in allowed:
        unexpected.append(result.get_error_code_enum())

def queries():
    while not stop.is_set():
        check(link.get_job_info_list())
        check(link.get_workstation_status())

def jobs():
    while not stop.is_set():
        check(link.do_job(vl.control.ReenumerateHardwareJob()))

workers = [threading.Thread(target=queries), threading.Thread(target=jobs)]
for worker in workers:
    worker.start()
for _ in range(40):
    error = link.connect()
    assert not error or error.get_error_code_enum() is Code.ALREADY_CONNECTED, str(error)
    link.disconnect()
stop.set()
for worker in workers:
    worker.join(30)
    assert not worker.is_alive(), "a call did not return"
assert not unexpected, unexpected
print("survived")
"""


def test_connect_and_disconnect_beside_calls_on_other_threads(workstation):
    result = subprocess.run(
        [sys.executable, "-c", _CONNECT_LOOP_BESIDE_CALLS, workstation.host, workstation.port],
        capture_output=True, text=True, timeout=90)
    assert result.returncode == 0 and "survived" in result.stdout, result.stderr[-2000:]
