"""Connecting to the workstation double, plain and TLS, and the queries of a connected facade."""

import datetime
import time

import pytest

import varnel_link as vl
from peers import ScriptedWorkstation, SilentListener
from varnel_link import ErrorCodeEnum, VarnelLinkConnectionFlags as Flags, VarnelLinkConnectionStatusEnum as Status


def wait_until(predicate, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


def test_connect_status_and_disconnect(workstation):
    statuses = []
    link = vl.VarnelLink(workstation.host, workstation.port)
    link.set_connection_status_callback(statuses.append)
    assert not link.connect()
    assert link.is_connected()
    assert link.get_connection_status() is Status.CONNECTED
    assert wait_until(lambda: Status.CONNECTED in statuses)

    again = link.connect()
    assert again.get_error_code_enum() is ErrorCodeEnum.ALREADY_CONNECTED
    assert str(again) == "already connected"

    link.disconnect()
    assert not link.is_connected()
    # disconnect drops the callback first: the DISCONNECTED it causes is not reported ...
    assert Status.DISCONNECTED not in statuses
    # ... and a later connection reports nothing to it.
    assert not link.connect()
    link.disconnect()
    assert statuses == [Status.CONNECTED]


def test_connection_loss_is_reported(workstation):
    statuses = []
    link = vl.VarnelLink(workstation.host, workstation.port)
    link.set_connection_status_callback(statuses.append)
    assert not link.connect()
    workstation.stop()
    assert wait_until(lambda: Status.DISCONNECTED in statuses)
    assert not link.is_connected()
    assert link.get_workstation_info().get_error_code_enum() in (
        ErrorCodeEnum.CONNECTION_WAS_CLOSED, ErrorCodeEnum.CONNECTION_BROKEN, ErrorCodeEnum.OPERATION_TIMED_OUT,
        ErrorCodeEnum.FAILED_TO_WRITE_TO_SOCKET)
    link.disconnect()


def test_connect_failure_returns_an_error(workstation):
    # The HTTP identity port speaks no WebSocket.
    link = vl.VarnelLink(workstation.host, workstation.http_port)
    error = link.connect()
    assert error
    assert not link.is_connected()


def test_queries(connected):
    info = connected.get_workstation_info()
    assert isinstance(info, vl.WorkstationInfo)
    assert (info.serial_number, info.model_name, info.protocol_version) == ("KM3-DOUBLE-0001", "KM3", 12)
    assert info.mode is vl.WorkstationModeEnum.NORMAL
    assert connected.get_workstation_info() is not info
    with pytest.raises(AttributeError):
        info.serial_number = "x"

    status = connected.get_workstation_status()
    assert isinstance(status, vl.WorkstationStatus)
    assert (status.uptime, status.busy) == (42, False)

    own = connected.get_own_connection_info()
    assert isinstance(own, vl.WebsocketConnectionInfo)
    assert own.remote_addr == "127.0.0.1"
    connections = connected.get_ecw_connection_list()
    assert [c.connection_id for c in connections] == [own.connection_id]

    assert connected.get_job_info_list() == []
    assert connected.get_job_info_list(True) == []


def test_drop_connection(workstation, connected):
    other = vl.VarnelLink(workstation.host, workstation.port)
    assert not other.connect()
    try:
        connections = connected.get_ecw_connection_list()
        assert len(connections) == 2
        own = connected.get_own_connection_info().connection_id
        victim = next(c for c in connections if c.connection_id != own)
        assert not connected.drop_ecw_connection(victim)
        assert wait_until(lambda: not other.is_connected())
    finally:
        other.disconnect()


def test_identity_request(workstation):
    # Asked where the facade connects, as of a workstation; the double's own HTTP port answers too.
    for port in (workstation.port, workstation.http_port):
        link = vl.VarnelLink(workstation.host, port)
        info = link.id()
        assert isinstance(info, vl.WorkstationInfo), str(info)
        assert info.serial_number == "KM3-DOUBLE-0001"
        assert isinstance(link.id(datetime.timedelta(seconds=2)), vl.WorkstationInfo)
        assert isinstance(link.id(2.0), vl.WorkstationInfo)
    # The same port then still takes the WebSocket connection.
    link = vl.VarnelLink(workstation.host, workstation.port)
    assert not link.connect()
    assert link.get_workstation_info().serial_number == info.serial_number
    link.disconnect()


def test_identity_request_is_bounded_by_default(workstation):
    # A zero default would wait without limit; the default is the connection time-out, 1.5 s.
    with SilentListener() as peer:
        link = vl.VarnelLink(peer.host, peer.port)
        started = time.monotonic()
        result = link.id()
        elapsed = time.monotonic() - started
    assert isinstance(result, vl.ErrorObject) and result
    assert 1.4 < elapsed < 10


def test_request_timeout_ends_an_unanswered_query(workstation, connected):
    connected.set_request_timeout(datetime.timedelta(milliseconds=200))
    workstation.stop()
    started = time.monotonic()
    assert isinstance(connected.get_workstation_status(), vl.ErrorObject)
    assert time.monotonic() - started < 5


@pytest.mark.parametrize("timeout", [0.75, datetime.timedelta(seconds=0.75)])
def test_request_timeout_is_given_in_seconds(timeout):
    # 750 ms: a reply after 0.1 s arrives in time, one after two seconds comes too late. A time-out cut to
    # whole seconds (0: no limit or none at all) fails one of the two.
    with ScriptedWorkstation() as peer:
        link = vl.VarnelLink(peer.host, peer.port)
        link.set_request_timeout(timeout)
        assert not link.connect()
        try:
            peer.answer("/job/list", {"status": "SUCCESS", "jobs": []}, delay=0.1)
            assert link.get_job_info_list() == []
            peer.answer("/job/list", {"status": "SUCCESS", "jobs": []}, delay=2.0)
            late = link.get_job_info_list()
            assert isinstance(late, vl.ErrorObject)
            assert late.get_error_code_enum() is ErrorCodeEnum.OPERATION_TIMED_OUT
        finally:
            link.disconnect()


def test_unreadable_workstation_data_is_returned_or_raised():
    # Replies the readers refuse: a number where a flag belongs, a record without its members, a negative
    # size. The plain facade returns the error; only the raising facade raises it.
    calls = [
        (lambda link: link.get_workstation_status(), "/status",
         {"status": "SUCCESS", "workstation_status": {"busy": 1, "uptime": 5, "last_dc_calibration": ""}}),
        (lambda link: link.get_own_connection_info(), "/connection/id",
         {"status": "SUCCESS", "connection": {"connection_id": "1"}}),
        (lambda link: link.get_available_resources(vl.ResourceTypeEnum.WAVE), "/WAVE/list",
         {"status": "SUCCESS", "resources": [{"resource_id": "r", "size": -1}]}),
    ]
    with ScriptedWorkstation() as peer:
        for _, path, body in calls:
            peer.answer(path, body)
        plain = vl.VarnelLink(peer.host, peer.port)
        raising = vl.VarnelLinkExc(peer.host, peer.port)
        assert not plain.connect()
        assert not raising.connect()
        try:
            for call, path, _ in calls:
                returned = call(plain)
                assert isinstance(returned, vl.ErrorObject), path
                assert returned.get_error_code_enum() is ErrorCodeEnum.JSON_MALFORMED, path
                with pytest.raises(vl.VarnelLinkException) as caught:
                    call(raising)
                assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.JSON_MALFORMED, path
        finally:
            plain.disconnect()
            raising.disconnect()


def test_upgrade_announces_the_supported_protocol_version():
    with ScriptedWorkstation() as peer:
        link = vl.VarnelLink(peer.host, peer.port)
        assert not link.connect()
        link.disconnect()
    version = peer.upgrades[0]["v-supported-protocol-version"]
    assert version == str(vl.VarnelLink.get_supported_protocol_version())


def test_destination_and_credentials_are_used_at_connect(workstation):
    link = vl.VarnelLink("127.0.0.1", "1")
    link.set_destination_host(workstation.host, workstation.port)
    link.set_http_authentication_info("user", "secret")
    assert not link.connect()
    link.disconnect()
    # The identity request goes to the destination as last set, too.
    link.set_destination_host(workstation.host, workstation.http_port)
    assert isinstance(link.id(), vl.WorkstationInfo)


def test_tls_connection(tls_workstation):
    link = vl.VarnelLink(tls_workstation.host, tls_workstation.tls_port, Flags.USE_SSL | Flags.SSL_DO_NOT_USE_SYSTEM_CAS)
    link.ssl_set_tls_configuration(vl.TlsConfiguration(trusted_ca_files=[tls_workstation.ca_file]))
    error = link.connect()
    assert not error, str(error)
    try:
        assert link.get_own_connection_info().using_tls
        result = link.ssl_get_last_verification_result()
        assert result.chain
        leaf = result.chain[0]
        assert isinstance(leaf.valid_from, datetime.datetime)
        assert leaf.valid_from < leaf.valid_until
        assert leaf.pem_string.startswith("-----BEGIN CERTIFICATE-----")
        assert leaf.sans == result.chain[0].sans
        assert leaf.sans is not result.chain[0].sans
        # The copy handed out does not track the facade.
        assert link.ssl_get_last_verification_result() is not result
    finally:
        link.disconnect()


def test_tls_connection_refused_without_trust(tls_workstation):
    link = vl.VarnelLink(tls_workstation.host, tls_workstation.tls_port, Flags.USE_SSL | Flags.SSL_DO_NOT_USE_SYSTEM_CAS)
    error = link.connect()
    assert error.get_error_code_enum() in (ErrorCodeEnum.TLS_HANDSHAKE_FAILED, ErrorCodeEnum.TLS_SETUP_FAILED)
    assert not link.is_connected()


def test_tls_pinned_fingerprint(tls_workstation):
    probe = vl.VarnelLink(tls_workstation.host, tls_workstation.tls_port, Flags.USE_SSL)
    probe.ssl_set_tls_configuration(vl.TlsConfiguration(trusted_ca_files=[tls_workstation.ca_file]))
    assert not probe.connect()
    fingerprint = probe.ssl_get_last_verification_result().chain[0].sha256_fingerprint
    probe.disconnect()

    link = vl.VarnelLink(tls_workstation.host, tls_workstation.tls_port, Flags.USE_SSL | Flags.SSL_DO_NOT_USE_SYSTEM_CAS)
    link.ssl_set_tls_configuration(vl.TlsConfiguration(trusted_cert_fingerprints=[fingerprint]))
    assert not link.connect()
    link.disconnect()


def test_raising_facade_connects_and_raises(workstation):
    link = vl.VarnelLinkExc(workstation.host, workstation.port)
    assert not link.connect()
    try:
        assert isinstance(link.get_workstation_info(), vl.WorkstationInfo)
        assert isinstance(link.get_ecw_connection_list(), list)
        with pytest.raises(vl.VarnelLinkException) as caught:
            link.get_job_info(vl.control.ReenumerateHardwareJob())
        assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.ID_NOT_FOUND
    finally:
        link.disconnect()
    with pytest.raises(vl.VarnelLinkException):
        vl.VarnelLinkExc(workstation.host, workstation.http_port).connect()


def test_text_that_is_not_utf8_fails_only_its_own_call(workstation):
    # Text given as bytes may hold anything; sent, it would make the workstation end the connection.
    link = vl.VarnelLinkExc(workstation.host, workstation.port)
    assert not link.connect()
    try:
        with pytest.raises(vl.VarnelLinkException) as caught:
            link.do_job(vl.control.GetPotentiostatStateJob(b"\xff\xfe"))
        assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.JSON_MALFORMED
        with pytest.raises(vl.VarnelLinkException) as caught:
            link.create_resource(vl.ResourceTypeEnum.WAVE, b"wave \xc3")
        assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.JSON_MALFORMED
        assert link.is_connected()
        job = vl.control.GetPotentiostatStateJob(b"MAIN:1:POT")
        link.do_job(job)
        assert job.was_successful(), job.get_last_job_error_message()
    finally:
        link.disconnect()


def test_unknown_job_id_error_parameters(connected):
    error = connected.get_job_info(vl.control.ReenumerateHardwareJob())
    assert error.get_error_code_enum() is ErrorCodeEnum.ID_NOT_FOUND
    assert error.get_message_format_string() == "could not find {0} with {1} '{2}'"
    parameters = error.get_message_parameters()
    assert parameters == ["job", "job_id", ""]
    parameters.append("changed")
    assert error.get_message_parameters() == ["job", "job_id", ""]
    assert str(error) == "could not find job with job_id ''"


def test_status_callback_exception_is_reported(workstation, monkeypatch):
    import sys

    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)

    def failing(status):
        raise RuntimeError("status callback failed")

    link = vl.VarnelLink(workstation.host, workstation.port)
    link.set_connection_status_callback(failing)
    assert not link.connect()
    assert wait_until(lambda: reported)
    assert isinstance(reported[0].exc_value, RuntimeError)
    assert link.is_connected()
    assert link.send_stop(vl.QueueStopModeEnum.QUEUE_STOP_MODE_FLUSH) is None
    assert isinstance(link.get_workstation_status(), vl.WorkstationStatus)
    link.disconnect()


_DROP_IN_STATUS_CALLBACK = """
import sys, threading, time
import varnel_link as vl

host, port = sys.argv[1:3]
owner = type("Owner", (), {})()
owner.link = vl.VarnelLink(host, port)
dropped = threading.Event()

def on_status(status):
    if status is vl.VarnelLinkConnectionStatusEnum.DISCONNECTED:
        owner.link = None  # the facade's last reference, dropped on the library's own thread
        dropped.set()

owner.link.set_connection_status_callback(on_status)
assert not owner.link.connect()
own = owner.link.get_own_connection_info()
other = vl.VarnelLink(host, port)
assert not other.connect()
assert not other.drop_ecw_connection(own)
assert dropped.wait(5), "no DISCONNECTED status"
time.sleep(0.5)
other.disconnect()
print("survived")
"""


def test_dropping_the_facade_inside_its_own_callback(workstation):
    # The scenario may end the process, so it runs in one of its own.
    import subprocess
    import sys

    result = subprocess.run(
        [sys.executable, "-c", _DROP_IN_STATUS_CALLBACK, workstation.host, workstation.port], capture_output=True,
        text=True, timeout=60)
    assert result.returncode == 0 and "survived" in result.stdout, result.stderr[-2000:]
