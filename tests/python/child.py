"""Scripts run in a child interpreter, for faults whose symptom is a hang or a crash of the process."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

# Every child script starts with these; it reports by printing one JSON object as its last line.
PRELUDE = """
import datetime, json, os, re, signal, subprocess, sys, threading, time
import varnel_link as vl
from varnel_link import ErrorCodeEnum

# A shell that started the tests in the background leaves Ctrl-C ignored, and Python then keeps it so.
signal.signal(signal.SIGINT, signal.default_int_handler)


def start_double(*arguments):
    # The child's own workstation double, which it stops by closing the double's standard input.
    double = subprocess.Popen([os.environ["VARNEL_WORKSTATION_DOUBLE"], "--time-limit", "60", *arguments],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    return double, re.search(r"PORT (\\d+)", double.stdout.readline()).group(1)
"""


def start_child(body, **values):
    """Starts `body` (formatted with `values`) in a new interpreter with this process's environment. The
    child's standard input is a pipe, closed by `finish_child`: a child that reads it to its end waits for
    that cue."""
    script = PRELUDE + textwrap.dedent(body).format(**values)
    return subprocess.Popen([sys.executable, "-c", script], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=dict(os.environ))


def finish_child(process, timeout=30):
    """The child's report; a child that does not end in time is killed and the test fails. Closes the child's
    standard input first."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        pytest.fail(f"the child hung; its error stream ends with:\n{err[-3000:]}")
    if process.returncode != 0:
        pytest.fail(f"the child ended with {process.returncode}; its error stream ends with:\n{err[-3000:]}")
    lines = out.strip().splitlines()
    assert lines, f"the child reported nothing; its error stream ends with:\n{err[-3000:]}"
    return json.loads(lines[-1])


def run_child(body, timeout=30, **values):
    return finish_child(start_child(body, **values), timeout)
