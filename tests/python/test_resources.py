"""Files stored on the workstation: create, append, read back, download, list, refresh, delete."""

import array

import pytest

import varnel_link as vl
from varnel_link import ResourceTypeEnum


@pytest.fixture
def resource(connected):
    created = connected.create_resource(ResourceTypeEnum.WAVE, "samples")
    assert isinstance(created, vl.Resource) and created.is_valid()
    return created


def test_round_trip(connected, resource):
    assert resource.get_name() == "samples"
    assert resource.get_type() is ResourceTypeEnum.WAVE
    assert not connected.append_to_resource(resource, b"")
    assert not connected.append_to_resource(resource, b"0123456789")
    assert not connected.append_to_resource(resource, bytearray(b"abcdef"))
    assert not connected.append_to_resource(resource, memoryview(bytearray(b"XYZ")))
    assert connected.retrieve_resource(resource) == b"0123456789abcdefXYZ"
    assert connected.retrieve_resource(resource, 10, 5) == b"56789abcde"
    assert connected.retrieve_resource(resource, limit=3) == b"012"

    assert not connected.get_updated_resource_info(resource)
    assert resource.get_size() == 19

    listed = connected.get_available_resources(ResourceTypeEnum.WAVE)
    assert [r.get_id() for r in listed] == [resource.get_id()]
    assert connected.get_available_resources(ResourceTypeEnum.CALIB_MESH) == []

    beyond = connected.retrieve_resource(resource, 0, 100)
    assert isinstance(beyond, vl.ErrorObject) and beyond

    assert not connected.delete_resource(resource)
    assert connected.get_available_resources(ResourceTypeEnum.WAVE) == []


@pytest.mark.parametrize(
    "make, expected",
    [
        # Every other byte: a strided view must send its items, not the bytes behind its start.
        (lambda: memoryview(b"a0b1c2d3")[::2], b"abcd"),
        (lambda: memoryview(b"abcd")[::-1], b"dcba"),
        (lambda: memoryview(array.array("i", [1, 2, 3, 4]))[::2], array.array("i", [1, 3]).tobytes()),
        (lambda: array.array("h", [1, -2]), array.array("h", [1, -2]).tobytes()),
    ],
    ids=["strided", "reversed", "strided-items", "array"],
)
def test_append_sends_the_items_of_any_buffer(connected, resource, make, expected):
    assert not connected.append_to_resource(resource, make())
    assert connected.retrieve_resource(resource) == expected


def test_large_append_is_chunked(connected, resource):
    payload = bytes(range(256)) * 2000  # beyond one chunk of 393216 bytes
    assert not connected.append_to_resource(resource, payload)
    assert connected.retrieve_resource(resource) == payload


def test_files(connected, tmp_path):
    source = tmp_path / "source.bin"
    source.write_bytes(b"file content")
    created = connected.create_resource_from_file(ResourceTypeEnum.WAVE, source, "from file")
    assert created.is_valid()
    assert connected.retrieve_resource(created) == b"file content"

    target = tmp_path / "nested" / "copy.bin"
    assert not connected.download_resource_to_file(created, target)
    assert target.read_bytes() == b"file content"
    assert not connected.download_resource_to_file(created, str(tmp_path / "as_text.bin"))

    missing = connected.create_resource_from_file(ResourceTypeEnum.WAVE, tmp_path / "missing.bin")
    assert isinstance(missing, vl.ErrorObject)
    assert missing.get_error_code_enum() is vl.ErrorCodeEnum.FILE_COULD_NOT_BE_OPENED


def test_unknown_resource(connected):
    unknown = vl.Resource.from_id(ResourceTypeEnum.WAVE, "no-such-resource")
    assert connected.delete_resource(unknown)
    assert connected.get_updated_resource_info(unknown)
    assert isinstance(connected.retrieve_resource(unknown), vl.ErrorObject)


def test_raising_facade_resources(workstation):
    link = vl.VarnelLinkExc(workstation.host, workstation.port)
    assert not link.connect()
    try:
        created = link.create_resource(ResourceTypeEnum.WAVE, "r")
        assert not link.append_to_resource(created, b"abc")
        assert link.retrieve_resource(created) == b"abc"
        with pytest.raises(vl.VarnelLinkException):
            link.retrieve_resource(created, 0, 100)
        with pytest.raises(vl.VarnelLinkException):
            link.delete_resource(vl.Resource.from_id(ResourceTypeEnum.WAVE, "no-such-resource"))
        with pytest.raises(vl.VarnelLinkException):
            link.create_resource_from_file(ResourceTypeEnum.WAVE, "/nonexistent/missing.bin")
    finally:
        link.disconnect()
