"""The example script of the README, run as a user runs it, against the workstation double."""

import math
import os
import pathlib
import re
import subprocess
import sys

import pytest

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "example.py"


def test_example_runs_control_cv_and_prints_a_bode_table():
    if not os.access(os.environ.get("VARNEL_WORKSTATION_DOUBLE", ""), os.X_OK):
        pytest.skip("VARNEL_WORKSTATION_DOUBLE does not name the workstation double executable")
    env = {k: v for k, v in os.environ.items() if k not in ("KM3_HOST", "KM3_PORT")}
    run = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    out = run.stdout
    assert "potentiostat on: True" in out and "switched off" in out
    assert re.search(r"^dataset rows: [1-9]\d*$", out, re.MULTILINE)
    # The Bode table: one line per frequency, 100 kHz down to 10 Hz, |Z| positive, phase within +-180 degrees.
    table = re.findall(r"^\s+(\S+)\s+(\S+)\s+(\S+)$", out.split("phase [deg]", 1)[1], re.MULTILINE)
    assert len(table) >= 2
    frequencies = [float(f) for f, _, _ in table]
    assert max(frequencies) == pytest.approx(1e5) and min(frequencies) == pytest.approx(10.0)
    for _, magnitude, phase in table:
        assert float(magnitude) > 0 and math.isfinite(float(magnitude))
        assert -180.0 <= float(phase) <= 180.0
