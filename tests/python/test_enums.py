"""Enumerations are real enum.Enum classes; the constant classes are read-only."""

import enum

import pytest

import varnel_link as vl

ENUMS = {
    "SettingType": [("UNINITIALIZED", 0), ("BOOL", 1), ("INT", 2), ("DOUBLE", 3), ("STRING", 4)],
    "JobStatusEnum": [
        ("UNKNOWN", 0), ("PENDING", 1), ("RUNNING", 2), ("FINISHED", 3), ("FAILED", 4), ("DELETED", 5),
    ],
    "VarnelLinkConnectionStatusEnum": [("DISCONNECTED", 0), ("CONNECTED", 1)],
    "JobStatusDetailEnum": [
        ("NOT_FINISHED", 0), ("RUN_TO_COMPLETION", 1), ("NOT_CONNECTED", 2), ("FAILED_TO_CREATE", 3),
        ("CANCELLED_BEFORE_RUN", 4), ("STOPPED_BY_USER", 5), ("FUNCTIONAL_LIMIT_OCCURRED", 6),
        ("SAFETY_LIMIT_OCCURRED", 7), ("CONNECTION_LOSS", 8), ("RUNTIME_ERROR", 9),
    ],
    "QueueStopModeEnum": [("QUEUE_STOP_MODE_FLUSH", 0), ("QUEUE_STOP_MODE_CONTINUE", 1)],
    "DriftCorrection": [("FULL", 0), ("DC_ONLY", 1), ("OFF", 2)],
    "ResourceTypeEnum": [
        ("UNDEFINED", 0), ("FIRMWARE_UPDATE", 1), ("WAVE", 2), ("CALIB_MESH", 3), ("VARNEL_BINARY", 4),
        ("DEBUG_INFO", 5), ("JOB_RESULT", 6),
    ],
    "WorkstationModeEnum": [("NORMAL", 0), ("RECOVERY", 1), ("FAILSAFE", 2), ("EMULATION", 1000)],
    "LogSeverityEnum": [("DEBUG", 0), ("MESSAGE", 1), ("WARNING", 2), ("CRITICAL_ERROR", 3)],
    "EventTypeEnum": [
        ("UNKNOWN", 0), ("JOB_STATUS_UPDATE", 1), ("MESSAGE_FROM_JOB", 2), ("MESSAGE_FROM_SERVER", 3),
        ("JOB_DONE", 4), ("LIVE_DATA_HEADER", 5), ("LIVE_DATA_HEADER_EIS", 6), ("LIVE_DATA_ROWS", 7),
        ("LIVE_DATA_ROW_EIS", 8), ("LIVE_DATA_WAVES", 9), ("LIVE_DATA_FINISHED", 10),
    ],
}


@pytest.mark.parametrize("name, members", ENUMS.items(), ids=list(ENUMS))
def test_enum_members_in_order(name, members):
    cls = getattr(vl, name)
    assert issubclass(cls, enum.Enum)
    assert not issubclass(cls, int)
    assert cls.__module__ == "_varnel_link"
    assert [(m.name, m.value) for m in cls] == members
    for member_name, value in members:
        assert cls(value) is cls[member_name]
        # Members are not exported to the module.
        assert member_name not in vars(vl) or not isinstance(getattr(vl, member_name), cls)


def test_members_never_equal_integers():
    assert vl.JobStatusEnum.FINISHED.value == 3
    assert vl.JobStatusEnum(3) is vl.JobStatusEnum.FINISHED
    assert vl.JobStatusEnum.FINISHED != 3
    assert not hasattr(vl, "FINISHED")


def test_error_codes():
    codes = vl.ErrorCodeEnum
    assert len(codes) == 75
    assert codes.UNKNOWN_ERR.value == 0xBADF00D
    assert codes(0x4010) is codes.ID_NOT_FOUND
    blocks = {
        "CONNECTION_NOT_ESTABLISHED": 0x1000, "PROTOCOL_VERSION_MISMATCH": 0x100C, "JSON_MALFORMED": 0x2000,
        "TYPE_NAME_UNKNOWN": 0x2003, "TLS_CERTIFICATE_EXPIRED": 0x8008, "STOPPED_MANUALLY": 0x10003,
        "RESOURCE_NOT_WRITABLE": 0x20003, "RESULT_DATA_DISCARDED": 0x40002,
        "FILE_VERSION_NOT_SUPPORTED": 0x80006, "POTENTIOSTAT_SWITCH_ON_ISSUE": 0x100004,
        "PREMATURELY_STOPPED": 0x200004, "OUT_OF_MEMORY": 0x400000, "UNEXPECTED_EXCEPTION": 0x800000,
    }
    for name, value in blocks.items():
        assert codes[name].value == value


def test_lookup_failures():
    with pytest.raises(ValueError):
        vl.WorkstationModeEnum(3)
    with pytest.raises(KeyError):
        vl.JobStatusEnum["finished"]


def test_docstrings():
    assert vl.SettingType.INT.__doc__ == "integer setting"
    assert vl.QueueStopModeEnum.__doc__.startswith(
        "Enum with which you can select what should happen when the criteria is met."
    )
    assert vl.DriftCorrection.OFF.__doc__.startswith("no correction.")


def test_connection_flags():
    flags = vl.VarnelLinkConnectionFlags
    assert flags.NONE == 0
    assert flags.USE_SSL | flags.SKIP_SSL_CERT_VALIDATION == 3
    expected = {
        "USE_SSL": 1, "SKIP_SSL_CERT_VALIDATION": 2, "SKIP_SSL_HOSTNAME_MATCHING": 4,
        "SSL_DO_NOT_USE_SYSTEM_CAS": 8, "IGNORE_PROTOCOL_MISMATCH": 16, "SSL_VERIFY_CUSTOM_HOSTNAME": 32,
    }
    for name, value in expected.items():
        assert getattr(flags, name) == value
    with pytest.raises(AttributeError):
        flags.USE_SSL = 7
    assert flags.USE_SSL == 1
    with pytest.raises(TypeError):
        flags()


TRACK_NAMES = {
    "TIME": "time", "VOLTAGE": "voltage", "CURRENT": "current", "FREQUENCY": "frequency", "PERIODS": "periods",
    "IMPEDANCE_ABSOLUTE": "|impedance|", "PHASE": "phase", "IMPEDANCE_ERROR": "impedance error",
    "PHASE_ERROR": "phase error", "IMPEDANCE_DRIFT": "impedance drift", "PHASE_DRIFT": "phase drift", "DC": "dc",
    "AMPLITUDE": "amplitude", "GAIN": "gain", "FILTER": "filter", "THD": "thd", "DRIFT": "drift",
    "SHUNT": "shunt", "BANDWITH": "bandwith", "WAVE_ID": "wave_id", "WAVE_SIZE": "wave_size",
}
UNIT_NAMES = {
    "TIME": "s", "VOLTAGE": "V", "CURRENT": "A", "FREQUENCY": "Hz", "PERIODS": "", "IMPEDANCE_ABSOLUTE": "\u2126",
    "PHASE_RAD": "rad", "IMPEDANCE_ERROR": "", "PHASE_ERROR": "", "IMPEDANCE_DRIFT": "", "PHASE_DRIFT": "",
    "GAIN": "", "FILTER": "", "FILTER_HZ": "Hz", "THD": "%", "DRIFT": "1/period", "SHUNT": "", "BANDWITH": "",
    "WAVE_ID": "", "WAVE_SIZE": "",
}


@pytest.mark.parametrize("cls, expected, doc", [
    (vl.TrackNames, TRACK_NAMES, "Constants for track names used in datasets."),
    (vl.UnitNames, UNIT_NAMES, "Constants for unit names used in datasets."),
], ids=["TrackNames", "UnitNames"])
def test_name_constants(cls, expected, doc):
    assert cls.__doc__ == doc
    names = [n for n in vars(cls) if not n.startswith("_")]
    assert sorted(names) == sorted(expected)
    for name, value in expected.items():
        assert type(getattr(cls, name)) is str and getattr(cls, name) == value, name
    with pytest.raises(AttributeError):
        cls.TIME = "changed"
    assert cls.TIME == expected["TIME"]
    with pytest.raises(TypeError):
        cls()


def test_name_constants_are_the_impedance_column_names(connected):
    table = [vl.meas.EisParametersFrequencyTableEntry(f, 0.01, 0.1, 1, 1.0, 5) for f in (100.0, 1000.0)]
    job = vl.meas.EisFrequencyTableJob(0.0, table)
    assert not connected.do_job(job)
    dataset = connected.get_job_result_data(job)
    names = vl.TrackNames
    meta = [column.get_dimension() for column in dataset.get_meta_data_header()]
    assert {names.FREQUENCY, names.PERIODS, names.TIME} <= set(meta)
    assert dataset.get_meta_column(meta.index(names.FREQUENCY)) == dataset.get_frequencies() == [100.0, 1000.0]
    impedance = dataset.get_impedance_data()
    assert {names.IMPEDANCE_ABSOLUTE, names.PHASE} <= set(impedance.get_track_names())
    assert impedance.get_track(names.IMPEDANCE_ABSOLUTE) and impedance.get_track(names.PHASE)
    assert vl.UnitNames.IMPEDANCE_ABSOLUTE.encode() == b"\xe2\x84\xa6"
