"""ErrorObject, ErrorParameter and the library exception, using errors that a disconnected facade makes."""

import math

import pytest

import varnel_link as vl
from varnel_link import ErrorCodeEnum, ErrorParameter


@pytest.fixture
def success():
    # The error held by a job that never ran is the success value.
    return vl.control.ReenumerateHardwareJob().get_last_job_info().get_error()


@pytest.fixture
def not_connected():
    return vl.VarnelLink("127.0.0.1").do_job(vl.control.ReenumerateHardwareJob())


def test_success_value(success):
    assert not success
    assert success.is_none()
    assert success.get_error_code_enum() is ErrorCodeEnum.NONE
    assert str(success) == "no error occoured"
    assert success.get_message_formatted() == "no error occoured"
    assert success.get_message_parameters() == []


def test_failure_value(not_connected):
    assert not_connected
    assert not not_connected.is_none()
    assert not_connected.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    assert str(not_connected) == "no network connection has been established yet"


# (compared with, == result) for a success and a failure value.
BOOL_CASES = [(False, True, False), (True, False, True), (0, True, False), (1, False, True), (None, True, False)]


@pytest.mark.parametrize("other, success_eq, failure_eq", BOOL_CASES)
def test_comparison_with_truth_values(success, not_connected, other, success_eq, failure_eq):
    assert (success == other) is success_eq
    assert (not_connected == other) is failure_eq
    # Inequality always agrees with equality.
    assert (success != other) is (not success_eq)
    assert (not_connected != other) is (not failure_eq)


def test_comparison_between_errors(success, not_connected):
    second = vl.VarnelLink("127.0.0.1").do_job(vl.control.InitializeRtcJob())
    assert not_connected == second
    assert not (not_connected != second)
    assert success != not_connected
    # No overload takes a text: Python falls back to identity.
    assert (not_connected == "no network connection has been established yet") is False


def test_error_is_unhashable_and_not_constructible(success):
    with pytest.raises(TypeError):
        hash(success)
    with pytest.raises(TypeError):
        vl.ErrorObject()
    with pytest.raises(TypeError):
        vl.ErrorParameter()
    with pytest.raises(AttributeError):
        success.code = ErrorCodeEnum.UNKNOWN_ERR


@pytest.mark.parametrize(
    "value, text, representation",
    [
        (True, "true", "ErrorParameter(true)"),
        (False, "false", "ErrorParameter(false)"),
        (2.0, "2.000000", "ErrorParameter(2.000000)"),
        (1.5, "1.500000", "ErrorParameter(1.500000)"),
        (math.nan, "nan", "ErrorParameter(nan)"),
        (math.inf, "inf", "ErrorParameter(inf)"),
        (-math.inf, "-inf", "ErrorParameter(-inf)"),
        (-3, "-3", "ErrorParameter(-3)"),
        (2**64 - 1, "18446744073709551615", "ErrorParameter(18446744073709551615)"),
        ("a \"b\"", "a \"b\"", "ErrorParameter(\"a \"b\"\")"),
    ],
)
def test_error_parameter_text_forms(value, text, representation):
    assert ErrorParameter.__str__(value) == text
    assert ErrorParameter.__repr__(value) == representation


def test_error_parameter_refuses_other_values():
    with pytest.raises(TypeError):
        ErrorParameter.__str__([1])


def test_exception_class():
    assert issubclass(vl.VarnelLinkException, Exception)
    assert vl.VarnelLinkException.__qualname__ == "VarnelLinkException"
    assert vl.VarnelLinkException.__module__ == "_varnel_link"
    assert vl.VarnelLinkException.__doc__ == "Base class for all VarnelLink exceptions."
    # Raised by user code it carries no error.
    assert not hasattr(vl.VarnelLinkException("x"), "error")


def test_raised_exception_carries_its_error():
    link = vl.VarnelLinkExc("127.0.0.1")
    with pytest.raises(vl.VarnelLinkException) as caught:
        link.get_settings()
    error = caught.value.error
    assert isinstance(error, vl.ErrorObject)
    assert error.get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED
    assert str(caught.value) == str(error)
