"""AutoDiscovery and DiscoveredDevice: scans pointed at loopback responders, never a real broadcast."""

import socket
import threading
import time
from datetime import timedelta

import pytest

from conftest import start_double
from varnel_link import AutoDiscovery, DiscoveredDevice

LOOPBACK = "127.0.0.1"
PROBE = bytes([0xCA, 0xFF, 0xEE])


def loopback_scanner(udp_port, timeout=timedelta(milliseconds=400)):
    scanner = AutoDiscovery(timeout)
    scanner._set_route([LOOPBACK], LOOPBACK, int(udp_port))
    return scanner


class PythonResponder:
    """Answers each probe with fixed datagrams. It is a Python thread, so it only answers while the
    scanning thread has let go of the interpreter lock."""

    def __init__(self, answers):
        self.answers = answers
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((LOOPBACK, 0))
        self.sock.settimeout(0.05)
        self.port = self.sock.getsockname()[1]
        self.probes = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set():
            try:
                data, sender = self.sock.recvfrom(64)
            except socket.timeout:
                continue
            if data == PROBE:
                self.probes += 1
                for answer in self.answers:
                    self.sock.sendto(answer, sender)

    def close(self):
        self._stop.set()
        self._thread.join(timeout=5)
        self.sock.close()


def answer(port, third_byte=None):
    payload = port.to_bytes(2, "little")
    return payload if third_byte is None else payload + bytes([third_byte])


@pytest.fixture
def discovery_double():
    double = start_double("--discovery")
    yield double
    double.stop()


@pytest.fixture
def responder(request):
    r = PythonResponder(request.param)
    yield r
    r.close()


def test_finds_the_double_and_describes_it(discovery_double):
    devices = loopback_scanner(discovery_double.udp_port).discover()

    assert isinstance(devices, list) and len(devices) == 1
    device = devices[0]
    assert isinstance(device, DiscoveredDevice)
    assert (device.ip_address, device.port, device.recovery_mode) == (LOOPBACK, discovery_double.port, False)
    assert device.url == f"{LOOPBACK}:{discovery_double.port}"
    assert repr(device) == f"DiscoveredDevice(ip_address='{LOOPBACK}', port='{discovery_double.port}', recovery_mode=False)"


def test_device_properties_are_read_only(discovery_double):
    (device,) = loopback_scanner(discovery_double.udp_port).discover()
    for name in ("ip_address", "port", "recovery_mode", "url"):
        with pytest.raises(AttributeError):
            setattr(device, name, getattr(device, name))


@pytest.mark.parametrize(
    "responder",
    [[answer(4711, 0x01), answer(4711, 0x01), b"\x01", answer(4712), answer(4713, 0x02)]],
    indirect=True,
)
def test_answers_keep_order_drop_repeats_and_junk_and_read_recovery_bit(responder):
    devices = loopback_scanner(responder.port).discover()

    assert [(d.port, d.recovery_mode) for d in devices] == [("4711", True), ("4712", False), ("4713", False)]
    assert repr(devices[0]) == "DiscoveredDevice(ip_address='127.0.0.1', port='4711', recovery_mode=True)"
    assert devices[0].url == "127.0.0.1:4711"


@pytest.mark.parametrize("responder", [[answer(4711)]], indirect=True)
def test_one_scanner_scans_from_two_threads_at_once(responder):
    scanner = loopback_scanner(responder.port, timedelta(milliseconds=600))
    results = [None, None]

    def scan(i):
        results[i] = scanner.discover()

    threads = [threading.Thread(target=scan, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=30)

    assert responder.probes == 2
    assert [[d.url for d in found] for found in results] == [["127.0.0.1:4711"]] * 2


class MyFloat(float):
    pass


class MyTimedelta(timedelta):
    pass


@pytest.mark.parametrize(
    "args, at_least",
    [
        ((), 3.0),
        ((timedelta(milliseconds=350),), 0.35),
        ((MyTimedelta(milliseconds=350),), 0.35),
        ((0.35,), 0.35),
        ((MyFloat(0.35),), 0.35),
    ],
    ids=["default", "timedelta", "timedelta-subclass", "float-seconds", "float-subclass"],
)
def test_silent_network_gives_empty_list_after_the_listening_time(args, at_least):
    # A bound socket that never answers: the probe arrives, no device does.
    silent = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    silent.bind((LOOPBACK, 0))
    silent.settimeout(5)
    try:
        scanner = AutoDiscovery(*args)
        scanner._set_route([LOOPBACK], LOOPBACK, silent.getsockname()[1])
        started = time.monotonic()
        assert scanner.discover() == []
        assert time.monotonic() - started >= at_least - 0.01
        assert silent.recvfrom(64)[0] == PROBE
    finally:
        silent.close()


@pytest.mark.parametrize("bad", [2, "3", None, [3]], ids=["int", "str", "none", "list"])
def test_constructor_refuses_other_types(bad):
    with pytest.raises(TypeError):
        AutoDiscovery(bad)
    with pytest.raises(TypeError):
        AutoDiscovery(discovery_timeout=bad)


def test_discovered_device_has_no_constructor():
    with pytest.raises(TypeError, match="No constructor defined!"):
        DiscoveredDevice()
