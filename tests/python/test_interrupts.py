"""Ctrl-C during a call that waits for the network: the call ends at once with KeyboardInterrupt, and what
it waited for is cancelled. Each case runs in a child interpreter that the test interrupts while the
child waits for a peer that never answers; a child that does not end soon is the failure."""

import contextlib
import signal
import socket

import pytest

from child import finish_child, start_child
from peers import ScriptedWorkstation, SilentListener

BODY = """
{setup}
report = {{}}
try:
    {call}
    report["outcome"] = "returned"
except KeyboardInterrupt:
    report["outcome"] = "interrupted"
{after}
print(json.dumps(report))
"""

CONNECTED = """
link = vl.{facade}("127.0.0.1", "{port}")
link.set_request_timeout(datetime.timedelta(seconds=60))
assert not link.connect()
job = vl.control.ReenumerateHardwareJob()
"""

STILL_CONNECTED = """
report["connected"] = link.is_connected()
link.disconnect()
"""

JOB_STATE = STILL_CONNECTED + """
report["job_error"] = job.get_last_job_info().get_error().get_error_code_enum().name
"""

STOPPED_JOB = {"connected": True, "job_error": "STOPPED_MANUALLY"}


class Case:
    def __init__(self, peer, setup, call, after="", expected=None, facade="VarnelLink"):
        self.peer, self.call, self.after = peer, call, after
        self.setup = setup.replace("{facade}", facade)
        self.expected = expected or {}


CASES = {
    "do_job": Case("workstation", CONNECTED, "link.do_job(job)", JOB_STATE, STOPPED_JOB),
    "raising do_job": Case("workstation", CONNECTED, "link.do_job(job)", JOB_STATE, STOPPED_JOB,
                           facade="VarnelLinkExc"),
    "query": Case("workstation", CONNECTED, "link.get_workstation_status()", STILL_CONNECTED, {"connected": True}),
    "resource": Case("workstation", CONNECTED,
                     "link.retrieve_resource(vl.Resource.from_id(vl.ResourceTypeEnum.WAVE, 'abc'))",
                     STILL_CONNECTED, {"connected": True}),
    "identity": Case("listener", 'link = vl.VarnelLink("127.0.0.1", "{port}")',
                     "link.id(datetime.timedelta(seconds=60))"),
    "discovery": Case("udp", 'scan = vl.AutoDiscovery(datetime.timedelta(seconds=60))\n'
                             'scan._set_route(["127.0.0.1"], "127.0.0.1", {port})', "scan.discover()"),
    "connect": Case("listener", 'link = vl.VarnelLink("127.0.0.1", "{port}")', "link.connect()",
                    STILL_CONNECTED, {"connected": False}),
}

@contextlib.contextmanager
def peer_for(kind):
    """The peer, its port, and a wait for the moment the child is blocked on it."""
    if kind == "workstation":
        with ScriptedWorkstation() as peer:
            yield peer.port, lambda: peer.wait_until(lambda: bool(peer.requests), 20)
    elif kind == "listener":
        with SilentListener() as peer:
            yield peer.port, lambda: peer.wait_until(lambda: peer.connection_count() > 0, 20)
    else:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe_sink:
            probe_sink.bind(("127.0.0.1", 0))
            probe_sink.settimeout(20)

            def probed():
                with contextlib.suppress(socket.timeout):
                    return bool(probe_sink.recv(512))
                return False

            yield str(probe_sink.getsockname()[1]), probed


@pytest.mark.parametrize("name", list(CASES))
def test_ctrl_c_ends_a_waiting_call(name):
    case = CASES[name]
    with peer_for(case.peer) as (port, blocked):
        child = start_child(BODY, setup=case.setup.replace("{port}", port), call=case.call, after=case.after)
        if not blocked():
            child.kill()
            pytest.fail(f"the child never reached the peer: {child.communicate()[1][-3000:]}")
        child.send_signal(signal.SIGINT)
        report = finish_child(child, timeout=20)
    assert report.pop("outcome") == "interrupted"
    assert report == case.expected
