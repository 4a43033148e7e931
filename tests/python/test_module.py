"""Module start-up: docstring, submodules, caching, the two binding test functions."""

import importlib
import math
import pydoc
import sys

import pytest

import _varnel_link
import varnel_link


def test_module_docstring_and_package_reexport():
    assert _varnel_link.__doc__ == (
        "varnel_link library enabling programmatic control of Varnel KM3 potentiostats"
    )
    assert varnel_link.__doc__ == _varnel_link.__doc__
    assert varnel_link.VarnelLink is _varnel_link.VarnelLink


def test_help_lists_what_the_package_exports():
    text = pydoc.render_doc(varnel_link, renderer=pydoc.plaintext)
    for name in ("VarnelLink", "VarnelLinkExc", "DcDataset", "EisDataset", "ErrorObject", "AutoDiscovery"):
        assert f"class {name}(" in text, name
    # The star import gives what it gave before the package named its exports: every public name of the
    # extension, submodules included, and nothing of the package's own.
    namespace = {}
    exec("from varnel_link import *", namespace)
    exported = {name for name in namespace if name != "__builtins__"}
    assert exported == {name for name in vars(_varnel_link) if not name.startswith("_")}
    assert {"meas", "control", "calibration", "xml", "VarnelLink"} <= exported


@pytest.mark.parametrize(
    "path, doc",
    [
        ("xml", "Submodule with xml utilities."),
        ("control", "Submodule with control jobs."),
        ("meas", "Submodule with measurement jobs."),
        ("meas.stop", "Submodule with measurement jobs."),
        ("calibration", "Submodule with calibration jobs."),
    ],
)
def test_submodules_are_real_modules(path, doc):
    module = _varnel_link
    for part in path.split("."):
        module = getattr(module, part)
    assert module.__doc__ == doc
    assert sys.modules[f"_varnel_link.{path}"] is module
    assert module.__file__ == _varnel_link.__file__
    assert sys.modules[f"varnel_link.{path}"] is module


def test_reimport_after_removal_gives_the_cached_module():
    saved = sys.modules.pop("_varnel_link")
    try:
        again = importlib.import_module("_varnel_link")
        assert again is saved
        assert again.ErrorCodeEnum is saved.ErrorCodeEnum
    finally:
        sys.modules["_varnel_link"] = saved


def test_add():
    assert _varnel_link.add(2, 3) == 5
    # The sum is widened: two 32-bit extremes do not wrap.
    assert _varnel_link.add(2**31 - 1, 2**31 - 1) == 2**32 - 2
    assert _varnel_link.add(-(2**31), -(2**31)) == -(2**32)


@pytest.mark.parametrize(
    "args, kwargs",
    [((2.0, 3), {}), ((2**31, 0), {}), (("2", 3), {}), ((), {"a": 1, "b": 2})],
)
def test_add_refuses(args, kwargs):
    with pytest.raises(TypeError):
        _varnel_link.add(*args, **kwargs)


@pytest.mark.parametrize(
    "x, expected",
    [
        (1.9, 1.0),
        (float("nan"), 1.0),
        (-5.0, 1.0),
        (float("-inf"), 1.0),
        (2.0, 2.0),
        (4.5, 24.0),
        (5.9, 120.0),
        (170.0, math.factorial(170)),
        (171.0, math.inf),
        (1e300, math.inf),
        (math.inf, math.inf),
    ],
)
def test_factorial(x, expected):
    result = _varnel_link.factorial(x)
    if math.isinf(expected):
        assert result == expected
    else:
        assert result == pytest.approx(expected, rel=1e-12)


def test_isolated_subinterpreter_refuses_the_module():
    interpreters = pytest.importorskip("_xxsubinterpreters")
    interpreter = interpreters.create(isolated=True)
    try:
        with pytest.raises(interpreters.RunFailedError, match="ImportError"):
            interpreters.run_string(interpreter, "import _varnel_link")
    finally:
        interpreters.destroy(interpreter)
