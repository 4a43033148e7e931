"""The module registers exactly the documented classes, functions, enumerations and constants, each in its
submodule and in registration order."""

import enum
import inspect
import types

import pytest

import _varnel_link

ENUMS = {
    "SettingType", "JobStatusEnum", "VarnelLinkConnectionStatusEnum", "JobStatusDetailEnum", "QueueStopModeEnum",
    "PotentiostatCoupling", "DriftCorrection", "CalibrationTypesEnum", "CalibrationDataTypeEnum",
    "ResourceTypeEnum", "ErrorCodeEnum", "WorkstationModeEnum", "LogSeverityEnum", "EventTypeEnum", "DatasetType",
}
FUNCTIONS = {"add", "factorial"}
SUBMODULES = {"xml", "control", "meas", "calibration", "stop"}

# Every name of each module, in registration order.
EXPECTED = {
    "": [
        "add", "factorial", "xml",
        "VarnelLinkException", "VarnelLinkEventHandler", "WorkstationInfo", "WorkstationStatus",
        "WebsocketConnectionInfo", "Resource", "TlsCertificateInfo", "TlsVerificationResult", "TlsConfiguration",
        "VarnelLink", "VarnelLinkExc",
        "SettingType", "JobStatusEnum", "VarnelLinkConnectionStatusEnum", "JobStatusDetailEnum",
        "QueueStopModeEnum", "PotentiostatCoupling", "DriftCorrection", "CalibrationTypesEnum",
        "CalibrationDataTypeEnum", "ResourceTypeEnum", "ErrorCodeEnum", "TrackNames", "UnitNames",
        "VarnelLinkConnectionFlags", "WorkstationModeEnum", "LogSeverityEnum", "EventTypeEnum",
        "ErrorParameter", "ErrorObject",
        "DatasetType", "DatasetInfo", "AbstractDataset", "DataSet", "LiveDataHeader", "ColumnHeader",
        "DcDataset",
        "PathDataHeader", "ImpedanceDataHeader", "LiveDataHeaderEis", "ImpedanceData", "PathData",
        "PotentiostatData", "EisDataset", "LiveDataRowEis", "LiveDataWavesEis",
        "VrbImporter",
        "BandwidthRange", "CurrentRange", "VoltageRange", "ComplianceRange", "GainRange", "FilterRange",
        "PathInfo", "PotentiostatInfo", "CardInfo", "HardwareInfo",
        "SwitchOnInfo", "JobOptions", "JobInfo",
        "HardwareSettings", "UserPolynomial", "Channel", "ImpedanceConfiguration", "Kva4ImpedanceConfiguration",
        "PotentiostatConfiguration", "PotConnection", "Kva4Connection",
        "Setting", "SettingsSet", "AbstractMeasurementJob", "UserHardwareSettings", "HardwareSettingsHelper",
        "DiscoveredDevice", "AutoDiscovery",
        "control", "meas", "calibration",
    ],
    "xml": ["XmlFormatVersion", "XmlSerializable", "ImportedFile", "VarnelFileInfo", "Measurement",
            "ExportOptions", "VXmlExporter", "VXmlImporter"],
    "control": [
        "GetHardwareInfoParametersPy", "GetHardwareInfoJob",
        "PotentiostatState", "GetPotentiostatStateParametersPy", "GetPotentiostatStateJob",
        "GetAdcStateParametersPy", "AdcStateInfo", "GetAdcStateJob",
        "GetHardwareSettingsParametersPy", "GetHardwareSettingsJob",
        "ReenumerateHardwareJob",
        "SetFirmwareUpdateParametersPy", "SetFirmwareUpdateJob", "RebootJob",
        "SetHardwareSettingsParametersPy", "SetHardwareSettingsJob",
        "SetLedColorParametersPy", "SetLedColorJob",
        "SwitchOnParametersPy", "SwitchOnQuickParametersPy", "SwitchOffParametersPy", "SwitchOnJob",
        "SwitchOnQuickJob", "SwitchOffJob", "SwitchAllOffJob",
        "SetActiveCurrentRangesParametersPy", "SetActiveCurrentRangesJob",
        "SetVoltageRangeParametersPy", "SetVoltageRangeJob",
        "SetActiveGainsParametersPy", "SetActiveGainsJob",
        "SetBiasParametersPy", "SetBiasJob",
        "SetCableOptionsParametersPy", "SetCableOptionsJob",
        "MeasureIntegralParametersPy", "MeasureIntegralJob",
        "BeepParametersPy", "BeepJob", "SleepParametersPy", "SleepJob",
        "InitializeRtcJob",
        "SetHardwarePropertyParametersPy", "SetHardwarePropertyJob",
        "GetHardwarePropertyParametersPy", "GetHardwarePropertyJob",
        "SetDateTimeParametersPy", "SetDateTimeJob",
        "GetDateTimeParametersPy", "GetDateTimeJob",
    ],
    "meas": [
        "EisParametersGeneratePy", "EisParametersFrequencyTablePy", "EisGenerateJob",
        "EisParametersFrequencyTableEntry", "EisParametersFrequencyTable", "EisFrequencyTableJob",
        "EisMultiSineTablePy", "EisMultisineParametersGeneratePy", "EisMultiSineTableEntry", "EisMultiSineTable",
        "EisMultisineTableJob", "EisMultisineGenerateJob",
        "GeisVaParametersGeneratePy", "GeisVaParametersFrequencyTablePy", "GeisVaGenerateJob",
        "GeisVaParametersFrequencyTable", "GeisVaFrequencyTableJob",
        "CvParametersPy", "CvJob", "FastCyclingParametersPy", "FastCyclingJob", "OcvParametersPy", "OcvJob",
        "PogaParametersPy", "PogaJob", "RampParametersPy", "RampJob", "SteadyStairsParametersPy",
        "SteadyStairsJob", "DpvParametersPy", "DpvJob", "NpvParametersPy", "NpvJob", "SwvParametersPy", "SwvJob",
        "WaveParametersPy", "WaveFileParametersPy", "WaveJob", "WaveFileJob",
        "stop",
    ],
    "meas.stop": ["AbstractStopCondition", "MinLimitStopCondition", "MaxLimitStopCondition",
                  "MinMaxLimitStopCondition", "IntegratingLimitStopCondition",
                  "StabilityToleranceLimitStopCondition", "InRangeStopCondition"],
    "calibration": [
        "CalibrateParametersStringPy", "CalibrateParametersPy", "CalibrateJob",
        "SetCalibrationDataParametersPy", "SetCalibrationDataJob",
        "GetCalibrationDataParametersPy", "GetCalibrationDataJob",
        "GetMeshJsonFileJob",
        "SetMeshJsonFileParametersPy", "SetMeshJsonFileJob",
        "FilterUsageMatrix", "GetFilterUsageMatrixParametersPy", "GetFilterUsageMatrixJob",
    ],
}

# Registered although no documented list names it: the Python form of the potentiostat headers that
# LiveDataHeaderEis.get_potentiostats_data_headers returns.
EXTRAS = {"": {"PotentiostatDataHeader"}}


def module(path):
    result = _varnel_link
    for part in filter(None, path.split(".")):
        result = getattr(result, part)
    return result


def registered(path):
    return [name for name in vars(module(path)) if not (name.startswith("__") and name.endswith("__"))]


def check_kind(path, name):
    value = getattr(module(path), name)
    where = f"{path or '_varnel_link'}.{name}"
    if name in SUBMODULES:
        assert isinstance(value, types.ModuleType), where
    elif name in FUNCTIONS:
        assert callable(value) and not inspect.isclass(value), where
    elif name in ENUMS:
        assert inspect.isclass(value) and issubclass(value, enum.Enum), where
    else:
        assert inspect.isclass(value) and not issubclass(value, enum.Enum), where


@pytest.mark.parametrize("path", list(EXPECTED))
def test_every_documented_name_is_registered_in_its_module(path):
    names = set(registered(path))
    assert [name for name in EXPECTED[path] if name not in names] == []
    for name in EXPECTED[path]:
        check_kind(path, name)


@pytest.mark.parametrize("path", list(EXPECTED))
def test_nothing_is_registered_beyond_the_documented_names(path):
    assert set(registered(path)) - set(EXPECTED[path]) - EXTRAS.get(path, set()) == set()


@pytest.mark.parametrize("path", list(EXPECTED))
def test_registration_order(path):
    present = set(registered(path))
    in_order = [name for name in registered(path) if name in EXPECTED[path]]
    assert in_order == [name for name in EXPECTED[path] if name in present]


def test_constant_classes_and_xml_classes_have_no_constructor():
    for cls in (_varnel_link.TrackNames, _varnel_link.UnitNames, _varnel_link.VarnelLinkConnectionFlags,
                _varnel_link.xml.XmlFormatVersion, _varnel_link.xml.XmlSerializable, _varnel_link.xml.ImportedFile):
        with pytest.raises(TypeError):
            cls()


# Signature lines as help() shows them: argument names and the element types of returned containers.
SIGNATURES = [
    (_varnel_link.DcDataset.get_dc_track,
     "get_dc_track(self: _varnel_link.DcDataset, dimension: str) -> list[float]"),
    (_varnel_link.DcDataset.get_tracks, "get_tracks(self: _varnel_link.DcDataset) -> list[list[float]]"),
    (_varnel_link.DcDataset.get_dc_tracks,
     "get_dc_tracks(self: _varnel_link.DcDataset) -> dict[str, list[float]]"),
    (_varnel_link.PathData.get_tracks, "get_tracks(self: _varnel_link.PathData) -> dict[str, list[float]]"),
] + [
    (cls.__eq__, f"__eq__(self: _varnel_link.{cls.__name__}, other: _varnel_link.{cls.__name__}) -> bool")
    for cls in (_varnel_link.ImpedanceData, _varnel_link.PathData, _varnel_link.PotentiostatData,
                _varnel_link.PathDataHeader, _varnel_link.ImpedanceDataHeader, _varnel_link.PotentiostatDataHeader,
                _varnel_link.LiveDataHeaderEis)
]


@pytest.mark.parametrize("function, signature", SIGNATURES, ids=[s for _, s in SIGNATURES])
def test_signatures(function, signature):
    assert function.__doc__.splitlines()[0] == signature
