"""Shared fixtures: the workstation double as a child process on 127.0.0.1."""

import os
import re
import subprocess

import pytest

# "PORT <ws> HTTP <http> [TLS <tls> CA <ca-file>] [UDP <port>]"
_FIELD = re.compile(r"(PORT|HTTP|TLS|CA|UDP) (\S+)")


class WorkstationDouble:
    """One running double; ports are texts, as the facade wants them."""

    host = "127.0.0.1"

    def __init__(self, process, fields):
        self.process = process
        self.port = fields["PORT"]
        self.http_port = fields["HTTP"]
        self.tls_port = fields.get("TLS")
        self.ca_file = fields.get("CA")
        self.udp_port = fields.get("UDP")

    def stop(self):
        # The double ends when its standard input closes.
        if self.process.stdin is not None:
            self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        if self.process.stdout is not None:
            self.process.stdout.close()


def start_double(*arguments):
    executable = os.environ.get("VARNEL_WORKSTATION_DOUBLE")
    if not executable or not os.access(executable, os.X_OK):
        pytest.skip("VARNEL_WORKSTATION_DOUBLE does not name the workstation double executable")
    # The time limit ends a double that a crashed test run left behind.
    process = subprocess.Popen(
        [executable, "--time-limit", "120", *arguments], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
    )
    line = process.stdout.readline()
    fields = dict(_FIELD.findall(line))
    if "PORT" not in fields or "HTTP" not in fields:
        process.kill()
        process.wait(timeout=10)
        raise RuntimeError(f"unexpected first line from the workstation double: {line!r}")
    return WorkstationDouble(process, fields)


@pytest.fixture
def workstation():
    double = start_double()
    yield double
    double.stop()


@pytest.fixture
def scripted_workstation():
    """A double whose "reenumerate_hardware" jobs also send a job log and DC live data."""
    double = start_double("--scripted-jobs")
    yield double
    double.stop()


@pytest.fixture
def tls_workstation():
    double = start_double("--tls")
    yield double
    double.stop()


@pytest.fixture
def connected(workstation):
    """A facade connected to the plain double; disconnected afterwards."""
    import varnel_link

    facade = varnel_link.VarnelLink(workstation.host, workstation.port)
    error = facade.connect()
    assert not error, str(error)
    yield facade
    facade.disconnect()
