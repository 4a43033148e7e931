"""The facade, its records and the job base before any connection exists."""

import datetime

import pytest

import varnel_link as vl
from varnel_link import ErrorCodeEnum, JobStatusDetailEnum, JobStatusEnum


@pytest.fixture
def link():
    return vl.VarnelLink("127.0.0.1")


def test_construction_arguments():
    vl.VarnelLink("host", "1995", 4294967295, "user", "password")
    vl.VarnelLink(hostname="host", http_password="pw")
    vl.VarnelLink(b"host", bytearray(b"1994"))
    for bad in [
        lambda: vl.VarnelLink("host", 1994),
        lambda: vl.VarnelLink("host", "1994", -1),
        lambda: vl.VarnelLink("host", "1994", 2**32),
        lambda: vl.VarnelLink("host", "1994", 1.0),
        lambda: vl.VarnelLink(None),
        lambda: vl.VarnelLink(),
    ]:
        with pytest.raises(TypeError):
            bad()


def test_static_queries_need_no_instance():
    revision = vl.VarnelLink.get_library_revision()
    assert isinstance(revision, str) and revision
    assert isinstance(vl.VarnelLink.get_supported_protocol_version(), int)


def test_flags(link):
    assert link.test_flag(0)
    assert not link.test_flag(1)
    link.set_flag(1 | 2)
    assert link.test_flag(1) and link.test_flag(3)
    assert not link.test_flag(5)
    link.clear_flag(2)
    assert link.test_flag(1) and not link.test_flag(2)
    with pytest.raises(TypeError):
        link.set_flag(-1)


@pytest.mark.parametrize("timeout", [datetime.timedelta(microseconds=1999), datetime.timedelta(seconds=-1)])
def test_request_timeout_accepts_odd_durations(link, timeout):
    link.set_request_timeout(timeout)


def test_request_timeout_refuses_integers(link):
    with pytest.raises(TypeError):
        link.set_request_timeout(5)


def test_status_without_connection(link):
    assert link.get_connection_status() is vl.VarnelLinkConnectionStatusEnum.DISCONNECTED
    assert link.is_connected() is False
    assert link.disconnect() is None
    link.cancel_pending_operations()


def test_status_callback_argument(link):
    link.set_connection_status_callback(lambda status: None)
    with pytest.raises(TypeError):
        link.set_connection_status_callback(42)
    link.set_connection_status_callback(None)


def test_operations_without_connection(link):
    job = vl.control.ReenumerateHardwareJob()
    error = link.do_job(job)
    assert error.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    info = job.get_last_job_info()
    assert info.get_status() is JobStatusEnum.FAILED
    assert info.get_status_detail() is JobStatusDetailEnum.NOT_CONNECTED
    assert info.get_error() == error

    for result in [
        link.get_settings(),
        link.get_job_info_list(),
        link.get_job_info(job),
        link.get_workstation_info(),
        link.get_workstation_status(),
        link.get_own_connection_info(),
        link.get_ecw_connection_list(),
        link.wait_for_job_to_finish(job),
        link.check_job_parameters(job),
        link.get_job_result_data(job),
        link.create_resource(vl.ResourceTypeEnum.WAVE, "name"),
        link.append_to_resource(vl.Resource.from_id(vl.ResourceTypeEnum.WAVE, "abc"), b"x"),
        link.retrieve_resource(vl.Resource.from_id(vl.ResourceTypeEnum.WAVE, "abc")),
        link.get_available_resources(vl.ResourceTypeEnum.WAVE),
    ]:
        assert isinstance(result, vl.ErrorObject)
        assert result.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    assert link.send_stop(vl.QueueStopModeEnum.QUEUE_STOP_MODE_FLUSH) is None


@pytest.mark.parametrize(
    "call",
    [
        lambda link: link.do_job(None),
        lambda link: link.send_stop(0),
        lambda link: link.get_job_info_list("yes"),
        lambda link: link.set_event_handler(None),
        lambda link: link.append_to_resource(vl.Resource(), "text"),
        lambda link: link.append_to_resource(vl.Resource(), None),
        lambda link: link.retrieve_resource(vl.Resource(), -1),
        lambda link: link.create_resource(None, "name"),
    ],
)
def test_argument_conversion_errors(link, call):
    with pytest.raises(TypeError):
        call(link)


def test_verification_result_before_connecting(link):
    result = link.ssl_get_last_verification_result()
    assert result.chain == []
    assert result.error_depth == 0
    with pytest.raises(AttributeError):
        result.error_depth = 3
    with pytest.raises(TypeError):
        vl.TlsVerificationResult()


def test_tls_configuration():
    config = vl.TlsConfiguration()
    assert (config.trusted_ca_files, config.trusted_ca_certificates, config.trusted_cert_fingerprints) == ([], [], [])
    assert config.certificate_hostname == ""
    config.trusted_ca_files.append("lost")
    assert config.trusted_ca_files == []
    config.trusted_ca_files = ["a.pem"]
    assert config.trusted_ca_files == ["a.pem"]
    config = vl.TlsConfiguration(["a"], trusted_cert_fingerprints=["AB:CD"], certificate_hostname="km3.local")
    assert config.trusted_cert_fingerprints == ["AB:CD"]
    with pytest.raises(AttributeError):
        config.certificate_hostnmae = "typo"
    with pytest.raises(TypeError):
        config.trusted_ca_files = "a.pem"
    with pytest.raises(TypeError):
        vl.TlsConfiguration([1])
    vl.VarnelLink("127.0.0.1").ssl_set_tls_configuration(config)


def test_records_have_no_constructor():
    for cls in [vl.WorkstationInfo, vl.WorkstationStatus, vl.WebsocketConnectionInfo, vl.TlsCertificateInfo,
                vl.VarnelLinkEventHandler, vl.JobInfo, vl.AbstractMeasurementJob]:
        with pytest.raises(TypeError):
            cls()


def test_resource_handle():
    empty = vl.Resource()
    assert not empty.is_valid()
    assert (empty.get_id(), empty.get_type(), empty.get_size()) == ("", vl.ResourceTypeEnum.UNDEFINED, 0)
    wave = vl.Resource.from_id(vl.ResourceTypeEnum.WAVE, "abc")
    assert wave.is_valid()
    assert (wave.get_id(), wave.get_type(), wave.get_name(), wave.get_size()) == (
        "abc", vl.ResourceTypeEnum.WAVE, "", 0)
    assert vl.Resource.DATA_CHUNK_SIZE_LIMIT == 393216 == wave.DATA_CHUNK_SIZE_LIMIT
    with pytest.raises(AttributeError):
        wave.DATA_CHUNK_SIZE_LIMIT = 1
    with pytest.raises(AttributeError):
        wave.name = "x"


def test_raising_facade_suppressed_codes():
    link = vl.VarnelLinkExc("127.0.0.1")
    assert isinstance(link, vl.VarnelLink)
    suppressed = {code for code in ErrorCodeEnum if link.is_do_job_exception_suppressed(code)}
    assert suppressed == {ErrorCodeEnum.STOPPED_MANUALLY, ErrorCodeEnum.STOP_CONDITION_TRIGGERED}
    link.suppress_do_job_exception(ErrorCodeEnum.QUEUE_FULL)
    link.suppress_do_job_exception(ErrorCodeEnum.QUEUE_FULL)
    link.enable_do_job_exception(ErrorCodeEnum.QUEUE_FULL)
    assert not link.is_do_job_exception_suppressed(ErrorCodeEnum.QUEUE_FULL)
    link.enable_do_job_exception(ErrorCodeEnum.UNKNOWN_ERR)
    with pytest.raises(TypeError):
        link.suppress_do_job_exception(0x1000)


def test_raising_facade_without_connection():
    link = vl.VarnelLinkExc("127.0.0.1")
    job = vl.control.ReenumerateHardwareJob()
    with pytest.raises(vl.VarnelLinkException) as caught:
        link.do_job(job)
    assert caught.value.error.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    assert job.get_last_job_info().get_status_detail() is JobStatusDetailEnum.NOT_CONNECTED

    link.suppress_do_job_exception(ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED)
    error = link.do_job(job)
    assert error.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED

    for call in [link.get_workstation_info, link.get_job_info_list, lambda: link.get_job_info(job),
                 link.get_ecw_connection_list, lambda: link.create_resource(vl.ResourceTypeEnum.WAVE, "n")]:
        with pytest.raises(vl.VarnelLinkException):
            call()
    # Not overridden: these stay quiet.
    assert link.send_stop(vl.QueueStopModeEnum.QUEUE_STOP_MODE_CONTINUE) is None
    assert link.disconnect() is None
