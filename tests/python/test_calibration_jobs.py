"""Calibration jobs: both forms of the calibration type, data items of every kind, mesh file, filter usage."""

import math

import pytest

import varnel_link as vl
from varnel_link import calibration as cal
from varnel_link import CalibrationDataTypeEnum as DataType, CalibrationTypesEnum as Type


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: cal.CalibrateJob(), ("dc", "", [])),
        (lambda: cal.CalibrateJob(Type.DC), ("dc", "", [])),
        (lambda: cal.CalibrateJob(Type.KVA4_DC_GAIN, "p", [1]), ("kva4_dc_gain", "p", [1])),
        (lambda: cal.CalibrateJob(""), ("", "", [])),
        (lambda: cal.CalibrateJob(calibration_path="x"), ("dc", "x", [])),
        (lambda: cal.SetCalibrationDataJob(Type.GAIN, "p", [1, 2], "float", 1.5), ("gain", "p", [1, 2])),
        (lambda: cal.GetCalibrationDataJob(Type.REFERENCE_ADC), ("reference_adc", "", [])),
        (lambda: cal.GetCalibrationDataJob("dc", indexes=(3,)), ("dc", "", [3])),
    ],
)
def test_calibration_type_forms(make, expected):
    parameters = make().parameters
    got = (parameters.calibration_type, parameters.calibration_path, parameters.indexes)
    assert got == expected and type(got[0]) is str


@pytest.mark.parametrize(
    "make",
    [
        lambda: cal.CalibrateJob(2),
        lambda: cal.CalibrateJob(indexes=[-1]),
        lambda: cal.CalibrateJob(indexes=[1.0]),
        lambda: cal.CalibrateJob(paths="a"),
        lambda: cal.SetCalibrationDataJob(),
        lambda: cal.GetCalibrationDataJob(),
        lambda: cal.SetCalibrationDataJob("dc", indexes=[2**64]),
        lambda: cal.SetCalibrationDataJob("dc", spectra_data=[1, 2]),
        lambda: cal.GetMeshJsonFileJob(1),
        lambda: cal.SetMeshJsonFileJob(),
        lambda: cal.GetFilterUsageMatrixJob(5),
        lambda: cal.CalibrateParametersPy(),
        lambda: cal.CalibrateParametersStringPy(),
        lambda: cal.SetCalibrationDataParametersPy(),
    ],
)
def test_wrong_arguments_raise_type_error(make):
    with pytest.raises(TypeError):
        make()


def test_calibrate_parameters():
    job = cal.CalibrateJob(paths=["a", "b"])
    with pytest.raises(AttributeError):
        job.parameters.paths
    job.parameters.indexes.append(3)
    assert job.parameters.indexes == []
    job.parameters.indexes = [3]
    assert job.parameters.indexes == [3]
    other = cal.CalibrateJob("gain")
    other.parameters = job.parameters
    assert (other.parameters.calibration_type, other.parameters.indexes) == ("dc", [3])


def test_set_calibration_data_parameters():
    parameters = cal.SetCalibrationDataJob("dc").parameters
    assert (parameters.calibration_path, parameters.data_type, parameters.string_data, parameters.float_data,
            parameters.indexes, parameters.float_vector_data, parameters.spectra_data) == ("", "", "", 0.0, [], [], {})
    spectrum = cal.SetCalibrationDataJob("dc", spectra_data={1: 2}).parameters
    assert spectrum.spectra_data == {1.0: 2 + 0j}
    spectrum.spectra_data[5.0] = 1j
    assert list(spectrum.spectra_data) == [1.0]
    spectrum.spectra_data = {10.0: 1j, 2.0: 1}
    assert list(spectrum.spectra_data) == [2.0, 10.0]


@pytest.mark.parametrize(
    "kwargs",
    [dict(float_data=math.nan), dict(float_data=math.inf), dict(float_vector_data=[1.0, math.nan]),
     dict(spectra_data={math.nan: 1}), dict(spectra_data={1.0: complex(math.inf, 0)})],
)
def test_numbers_the_wire_cannot_carry_raise_value_error(kwargs):
    with pytest.raises(ValueError):
        cal.SetCalibrationDataJob("dc", **kwargs)
    job = cal.SetCalibrationDataJob("dc", float_data=1.0, float_vector_data=[1.0], spectra_data={1.0: 1})
    ((name, value),) = kwargs.items()
    before = getattr(job.parameters, name)
    with pytest.raises(ValueError):
        setattr(job.parameters, name, value)
    assert getattr(job.parameters, name) == before


def test_results_before_a_run():
    job = cal.GetCalibrationDataJob("dc")
    assert job.get_calibration_data_type() is DataType.UNDEFINED
    assert math.isnan(job.get_float_data())
    assert (job.get_float_vector_data(), job.get_spectra_data(), job.get_string_data()) == ([], {}, "")
    with pytest.raises(RuntimeError):
        job.get_data()
    assert cal.GetMeshJsonFileJob().get_job_result() == b""
    assert cal.GetFilterUsageMatrixJob("x").get_job_result().matrix == []


def test_filter_usage_matrix():
    matrix = cal.FilterUsageMatrix()
    assert matrix.matrix == []
    matrix.matrix = [(1, 2), [3, 4]]
    assert matrix.matrix == [(1, 2), (3, 4)]
    matrix.matrix.append((5, 6))
    for bad in ([(1, -2)], [(1, 2, 3)]):
        with pytest.raises(TypeError):
            matrix.matrix = bad
    assert matrix.matrix == [(1, 2), (3, 4)]
    assert cal.SetMeshJsonFileJob("abc").parameters.resource_id == "abc"


def run(link, job):
    error = link.do_job(job)
    assert not error, str(error)
    assert job.was_successful(), job.get_last_job_error_message()
    return job


@pytest.mark.parametrize(
    "kwargs, kind, expected",
    [
        (dict(data_type="float", float_data=1.5), DataType.FLOAT, 1.5),
        (dict(data_type="float_vector", float_vector_data=[1, 2.5]), DataType.FLOAT_VECTOR, [1.0, 2.5]),
        (dict(data_type="spectra", spectra_data={10.0: 1 + 2j, 1.0: 3}), DataType.SPECTRA, {1.0: 3 + 0j, 10.0: 1 + 2j}),
        (dict(data_type="string", string_data="µ"), DataType.STRING, "µ"),
    ],
)
def test_calibration_data_round_trip(connected, kwargs, kind, expected):
    run(connected, cal.SetCalibrationDataJob(Type.GAIN, "path", [1, 2], **kwargs))
    job = run(connected, cal.GetCalibrationDataJob("gain", "path", [1, 2]))
    assert job.get_calibration_data_type() is kind
    data = job.get_data()
    assert data == expected
    if isinstance(expected, dict):
        assert list(data) == sorted(expected)


def test_calibration_service_jobs_against_the_double(connected):
    # The calibration streams impedance live data; the path headers' polynomials now reach Python.
    headers = []
    connected.set_event_handler(
        vl.VarnelLinkEventHandler.make_live_data_header_eis_event_handler(lambda header, info: headers.append(header)))
    run(connected, cal.CalibrateJob(Type.DC))
    [header] = headers
    polynomials = [p.get_polynomial() for p in header.get_paths_data_headers()]
    assert polynomials and all(isinstance(p, vl.UserPolynomial) for p in polynomials)
    assert all(p.coefficients == [0.0, 1.0] for p in polynomials)
    missing = cal.GetCalibrationDataJob("dc", "nowhere")
    connected.do_job(missing)
    assert not missing.was_successful()

    matrix = run(connected, cal.GetFilterUsageMatrixJob("KVA4:1:CH1~KVA4:1:ADC1")).get_job_result()
    assert matrix.matrix == [(0, 1), (2, 3)]
    matrix.matrix = []
    assert cal.GetFilterUsageMatrixJob("x").get_job_result() is not matrix

    resource = connected.create_resource(vl.ResourceTypeEnum.CALIB_MESH, "mesh.json")
    assert not connected.append_to_resource(resource, b'{"mesh": [1, 2]}')
    run(connected, cal.SetMeshJsonFileJob(resource.get_id()))
    mesh = run(connected, cal.GetMeshJsonFileJob()).get_job_result()
    assert mesh == b'{"mesh": [1, 2]}'
