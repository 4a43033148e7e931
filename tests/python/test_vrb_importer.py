"""VrbImporter in Python: `.vrb` snapshots built here byte by byte (JSON metadata, one zero byte, little-endian
doubles column after column) import into the datasets the native importer builds from the same bytes, from
memory and from a file; bad files give ErrorObject values, never exceptions."""

import json
import math
import pathlib
import struct

import pytest

import varnel_link as vl
from varnel_link import ErrorCodeEnum


def doubles(values):
    return struct.pack(f"<{len(values)}d", *values)


def column_list(dimensions, units=None):
    units = units or [""] * len(dimensions)
    return {"dimensions": list(dimensions), "units": list(units), "urns": [f"urn:{d}" for d in dimensions]}


def channel(uri, dimensions):
    return dict(column_list(dimensions, ["V"] * len(dimensions)), uri=uri, name=uri, polynomial=[0.5, 2.0])


def job_info(job_type):
    return {"job_id": f"job-{job_type}", "status": "FINISHED", "status_detail": "RUN_TO_COMPLETION",
            "type": job_type, "job_meta": {"sample": "A7"}}


def container(metadata, payload):
    text = metadata if isinstance(metadata, bytes) else json.dumps(metadata).encode()
    return text + b"\0" + payload


def metadata(sub_type, version, data_header, job_type, rows):
    return {"name": f"result-{job_type}", "sub_type": sub_type,
            "workstation_info": {"protocol_version": version},
            "header": {"job_data_header": data_header, "job_info": job_info(job_type), "number_of_rows": rows}}


DC_COLUMNS = [[0.0, 1.0, 2.0, 3.0], [0.1, -0.2, 1e-300, 3.5], [-1.25e-6, 2.0e-6, -0.0, 7.0]]


def dc_snapshot(version=12):
    header = {"measurement_type": "Cyclic Voltammetry", "measurement_type_short": "CV",
              "columns": column_list(["time", "potential", "current"], ["s", "V", "A"])}
    meta = metadata("DATASET_DC", version, header, "cv", 4)
    return meta, b"".join(doubles(c) for c in DC_COLUMNS)


def eis_snapshot(version=12):
    """Three rows: rows 0 and 1 share wave 0 (2 samples), row 2 has wave 1 (3 samples)."""
    impedance = dict(column_list(["|impedance|", "phase"], ["Ohm", "rad"]),
                     paths={"numerator": "P:U", "denominator": "P:I"}, impedance_name="Z")
    header = {"measurement_type": "Electrochemical Impedance Spectroscopy", "measurement_type_short": "EIS",
              "meta": column_list(["frequency", "wave_id", "wave_size"]), "impedances": [impedance],
              "paths": [channel("P:U", ["dc"])], "async_paths": [channel("T:1", ["value"])],
              "potentiostats": [channel("MAIN:1:POT", ["bias"])]}
    payload = doubles([1000.0, 100.0, 10.0, 0.0, 0.0, 1.0, 2.0, 2.0, 3.0])
    payload += doubles([float(v) for v in range(1, 16)])  # |Z|, phase, dc, value, bias
    payload += doubles([100.0, 101.0, 102.0, 103.0, 104.0])  # the sync path's two waves
    return metadata("DATASET_AC", version, header, "eis", 3), payload


def bytes_of(snapshot):
    return container(*snapshot)


@pytest.fixture
def write(tmp_path):
    def write(content, name="snapshot.vrb"):
        path = tmp_path / name
        path.write_bytes(content)
        return path
    return write


def test_importer_flag():
    assert vl.VrbImporter().get_ignore_protocol_version_mismatch() is False
    assert vl.VrbImporter(True).get_ignore_protocol_version_mismatch() is True
    importer = vl.VrbImporter(ignore_protocol_version_mismatch=True)
    assert importer.get_ignore_protocol_version_mismatch() is True
    importer.set_ignore_protocol_version_mismatch(False)
    assert importer.get_ignore_protocol_version_mismatch() is False


def test_dc_snapshot_gives_the_written_columns(write):
    content = bytes_of(dc_snapshot())
    importer = vl.VrbImporter()
    for dataset in (importer.import_from_memory(content), importer.import_from_file(write(content)),
                    importer.import_from_file(str(write(content))), importer.import_from_memory_as_dc_dataset(content),
                    importer.import_from_file_as_dc_dataset(bytes(write(content)))):
        assert type(dataset) is vl.DcDataset, dataset
        assert dataset.get_tracks() == DC_COLUMNS
        assert math.copysign(1.0, dataset.get_tracks()[2][2]) == -1.0
        assert dataset.get_dc_dimensions() == ["time", "potential", "current"]
        assert dataset.get_header().get_short_type() == "CV"
        assert [c.get_unit() for c in dataset.get_header().get_columns()] == ["s", "V", "A"]
        assert dataset.get_row_count() == 4
        info = dataset.get_job_info()
        assert (info.get_job_id(), info.get_status_string(), info.get_user_metadata()) == (
            "job-cv", "FINISHED", {"sample": "A7"})


def test_eis_snapshot_gives_every_group_and_the_waves(write):
    content = bytes_of(eis_snapshot())
    importer = vl.VrbImporter()
    for dataset in (importer.import_from_memory(content), importer.import_from_file(write(content)),
                    importer.import_from_memory_as_eis_dataset(content),
                    importer.import_from_file_as_eis_dataset(write(content))):
        assert type(dataset) is vl.EisDataset, dataset
        assert dataset.get_row_count() == 3
        assert dataset.get_frequencies() == [1000.0, 100.0, 10.0]
        assert dataset.get_wave_sizes() == [2.0, 2.0, 3.0]
        impedance = dataset.get_impedance_data_by_name("Z")
        assert (impedance["|impedance|"], impedance["phase"]) == ([1.0, 2.0, 3.0], [4.0, 5.0, 6.0])
        path = dataset.get_path_data("P:U")
        assert path["dc"] == [7.0, 8.0, 9.0]
        assert path.get_waves() == [[100.0, 101.0], [102.0, 103.0, 104.0]]
        assert dataset.get_wave_for_row("P:U", 1) == [100.0, 101.0]
        assert dataset.get_path_data("T:1")["value"] == [10.0, 11.0, 12.0]
        assert dataset.get_potentiostat_data("MAIN:1:POT")["bias"] == [13.0, 14.0, 15.0]
        assert dataset.get_job_info().get_job_id() == "job-eis"


def test_one_importer_serves_many_files_like_fresh_ones(write):
    contents = [bytes_of(dc_snapshot()), bytes_of(eis_snapshot()), b"", bytes_of(dc_snapshot(13)),
                bytes_of(eis_snapshot(11))]
    shared = vl.VrbImporter()
    for content in contents * 2:
        ours, fresh = shared.import_from_memory(content), vl.VrbImporter().import_from_memory(content)
        assert type(ours) is type(fresh)
        if isinstance(ours, vl.ErrorObject):
            assert ours == fresh
        else:
            assert ours.get_row_count() == fresh.get_row_count()


def versionless(snapshot):
    meta, payload = snapshot
    del meta["workstation_info"]["protocol_version"]
    return meta, payload


def with_meta(snapshot, **changes):
    meta, payload = snapshot
    meta.update(changes)
    return meta, payload


def with_header(snapshot, **changes):
    meta, payload = snapshot
    meta["header"].update(changes)
    return meta, payload


def cut(snapshot, count):
    meta, payload = snapshot
    return meta, payload[:len(payload) - count]


# (case, content, code with the version check, code without it)
MALFORMED = [
    ("empty", b"", ErrorCodeEnum.RESOURCE_CONTENT_INVALID, ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("no separator", json.dumps(dc_snapshot()[0]).encode(), ErrorCodeEnum.RESOURCE_CONTENT_INVALID,
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("metadata not JSON", container(b"{", b""), ErrorCodeEnum.JSON_MALFORMED, ErrorCodeEnum.JSON_MALFORMED),
    ("metadata an array", container(b"[]", b""), ErrorCodeEnum.JSON_OBJECT_EXPECTED,
     ErrorCodeEnum.JSON_OBJECT_EXPECTED),
    ("bare object", container(b"{}", b""), ErrorCodeEnum.RESOURCE_CONTENT_INVALID, ErrorCodeEnum.JSON_MALFORMED),
    ("newer version", bytes_of(eis_snapshot(13)), ErrorCodeEnum.PROTOCOL_VERSION_MISMATCH, ErrorCodeEnum.NONE),
    ("no version", bytes_of(versionless(dc_snapshot())), ErrorCodeEnum.RESOURCE_CONTENT_INVALID,
     ErrorCodeEnum.NONE),
    ("wrong size", bytes_of(with_meta(dc_snapshot(13), size=8)), ErrorCodeEnum.RESOURCE_CONTENT_INVALID,
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("lower-case sub_type", bytes_of(with_meta(dc_snapshot(), sub_type="dataset_dc")),
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID, ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("no header", bytes_of(with_meta(dc_snapshot(), header=[])), ErrorCodeEnum.JSON_MALFORMED,
     ErrorCodeEnum.JSON_MALFORMED),
    ("DC cut inside a row", bytes_of(cut(dc_snapshot(), 8)), ErrorCodeEnum.RESOURCE_CONTENT_INVALID,
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("EIS missing a wave value", bytes_of(cut(eis_snapshot(), 8)), ErrorCodeEnum.RESOURCE_CONTENT_INVALID,
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("row count beyond the payload", bytes_of(with_header(eis_snapshot(), number_of_rows=2**62)),
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID, ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
    ("job_meta value not a text", bytes_of(with_header(dc_snapshot(), job_info={"job_id": "j", "job_meta": {"k": 1}})),
     ErrorCodeEnum.RESOURCE_CONTENT_INVALID, ErrorCodeEnum.RESOURCE_CONTENT_INVALID),
]


@pytest.mark.parametrize("content, checked, unchecked", [case[1:] for case in MALFORMED],
                         ids=[case[0] for case in MALFORMED])
def test_bad_files_give_error_values(write, content, checked, unchecked):
    for ignore, expected in ((False, checked), (True, unchecked)):
        importer = vl.VrbImporter(ignore)
        results = [importer.import_from_memory(content)]
        if content:
            results.append(importer.import_from_file(write(content)))
        for result in results:
            if expected is ErrorCodeEnum.NONE:
                assert isinstance(result, vl.DataSet), result
            else:
                assert isinstance(result, vl.ErrorObject), result
                assert result.get_error_code_enum() is expected


def test_typed_imports_refuse_the_other_kind(write):
    importer = vl.VrbImporter()
    dc, eis = bytes_of(dc_snapshot()), bytes_of(eis_snapshot())
    for result in (importer.import_from_file_as_eis_dataset(write(dc)), importer.import_from_memory_as_eis_dataset(dc),
                   importer.import_from_file_as_dc_dataset(write(eis)), importer.import_from_memory_as_dc_dataset(eis)):
        assert isinstance(result, vl.ErrorObject) and result
        assert result.get_error_code_enum() is ErrorCodeEnum.RESOURCE_CONTENT_INVALID
        assert len(result.get_message_parameters()) == 1
    # The import's own failure passes unchanged.
    refused = importer.import_from_memory_as_dc_dataset(bytes_of(dc_snapshot(13)))
    assert refused.get_error_code_enum() is ErrorCodeEnum.PROTOCOL_VERSION_MISMATCH


def test_file_errors_are_values(tmp_path, write):
    importer = vl.VrbImporter()
    for path, code in ((tmp_path / "missing.vrb", ErrorCodeEnum.FILE_NOT_FOUND),
                       (tmp_path, ErrorCodeEnum.FILE_NOT_FOUND),
                       (write(b"", "empty.vrb"), ErrorCodeEnum.FILE_IS_EMPTY)):
        for method in (importer.import_from_file, importer.import_from_file_as_dc_dataset,
                       importer.import_from_file_as_eis_dataset):
            result = method(path)
            assert isinstance(result, vl.ErrorObject) and result.get_error_code_enum() is code


@pytest.mark.parametrize("argument", [bytearray(b"{}\0"), memoryview(b"{}\0"), "{}\0", None])
def test_memory_imports_take_only_bytes(argument):
    importer = vl.VrbImporter()
    for method in (importer.import_from_memory, importer.import_from_memory_as_dc_dataset,
                   importer.import_from_memory_as_eis_dataset):
        with pytest.raises(TypeError):
            method(argument)


def test_path_objects_and_subclasses_of_bytes(write):
    content = bytes_of(dc_snapshot())

    class Blob(bytes):
        pass

    assert isinstance(vl.VrbImporter().import_from_memory(Blob(content)), vl.DcDataset)
    assert isinstance(vl.VrbImporter().import_from_file(pathlib.PurePath(write(content))), vl.DcDataset)
    with pytest.raises(TypeError):
        vl.VrbImporter().import_from_file(42)
