"""The submodule xml: format versions, records, exporter and importer, with datasets from the double."""

import os
import pathlib
import xml.etree.ElementTree as ElementTree

import pytest

import varnel_link as vl
from child import run_child
from varnel_link import meas, xml

Code = vl.ErrorCodeEnum
MISMATCH = "imported object type does not match the requested type"


def entry(frequency):
    return meas.EisParametersFrequencyTableEntry(frequency, 0.01, 0.1, 1, 1.0, 5)


@pytest.fixture
def datasets(connected):
    """A CV dataset and an impedance dataset, as the double sends them."""
    cv = meas.CvJob(0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 1.0, False, 0.01, False, 0.01, -0.01, 0.0, 0.0,
                    {"cell": "7"})
    eis = meas.EisFrequencyTableJob(0.0, [entry(100.0), entry(1000.0)])
    result = []
    for job in (cv, eis):
        assert not connected.do_job(job), job.get_last_job_error_message()
        result.append(connected.get_job_result_data(job))
    assert isinstance(result[0], vl.DcDataset) and isinstance(result[1], vl.EisDataset)
    return result


def dc_state(dataset):
    info = dataset.get_job_info()
    return (dataset.get_tracks(), dataset.get_dc_dimensions(),
            [(c.get_dimension(), c.get_unit(), c.get_urn()) for c in dataset.get_header().get_columns()],
            info.get_job_id(), info.get_status(), info.get_user_metadata(), dataset.get_row_count())


def eis_state(dataset):
    info = dataset.get_job_info()
    return (dataset.get_frequencies(), dataset.get_times(), dataset.get_periods(), dataset.get_wave_ids(),
            dataset.get_row_count(), dataset.get_impedances_names(), dataset.get_paths_dimensions(),
            dataset.get_potentiostats_identifiers(),
            {name: data.get_tracks() for name, data in dataset.get_impedances_data().items()},
            info.get_job_id(), info.get_user_metadata())


def version_file(tmp_path, dataset, version):
    """A standalone file of `dataset` whose information block declares `version`."""
    text = xml.VXmlExporter().serialize_as_file_standalone(dataset)
    path = tmp_path / f"v{version}.xml"
    path.write_text(text.replace("<file-version>4</file-version>", f"<file-version>{version}</file-version>"))
    return path


def test_format_versions_and_the_abstract_base():
    assert (xml.XmlFormatVersion.CURRENT, xml.XmlFormatVersion.MINIMUM_SUPPORTED) == (4, 1)
    assert xml.XmlFormatVersion.supported_range() == "1..4"
    assert [xml.XmlFormatVersion.is_supported(v) for v in (0, 1, 4, 5, 2**64 - 1)] == [
        False, True, True, False, False]
    for bad in (-1, 1.0, "1"):
        with pytest.raises(TypeError):
            xml.XmlFormatVersion.is_supported(bad)
    for name in ("CURRENT", "MINIMUM_SUPPORTED"):
        with pytest.raises(AttributeError):
            setattr(xml.XmlFormatVersion, name, 3)
    assert xml.XmlFormatVersion.CURRENT == 4

    class Mine(xml.XmlSerializable):
        pass

    for cls in (xml.XmlFormatVersion, xml.XmlSerializable, Mine, xml.ImportedFile):
        with pytest.raises(TypeError):
            cls()
    for cls in (vl.DataSet, vl.DcDataset, vl.EisDataset, xml.VarnelFileInfo, xml.Measurement):
        assert issubclass(cls, xml.XmlSerializable)
    assert vl.DataSet.__bases__ == (vl.AbstractDataset, xml.XmlSerializable)


def test_file_info_record():
    info = xml.VarnelFileInfo()
    assert (info.type, info.file_version, info.creation_timestamp, info.generator, info.generator_version,
            info.comment) == ("", 0, "", "", "", "")
    assert info.file_version == xml.VarnelFileInfo.INVALID_FILE_VERSION == 0
    assert xml.VarnelFileInfo.XML_ELEMENT_NAME == "varnel-fileinfo"
    for name in ("XML_ELEMENT_NAME", "INVALID_FILE_VERSION"):
        with pytest.raises(AttributeError):
            setattr(xml.VarnelFileInfo, name, 1)
    for name, value in (("file_version", -1), ("file_version", 4.0), ("comment", 3), ("type", None)):
        with pytest.raises(TypeError):
            setattr(info, name, value)
    info.comment = b"bytes"
    info.generator = bytearray(b"array")
    assert (info.comment, info.generator) == ("bytes", "array")
    info.type = b"\xff"
    with pytest.raises(UnicodeDecodeError):
        info.type  # noqa: B018


def test_measurement_shares_constructor_datasets_and_copies_appended_ones(datasets):
    dc, eis = datasets
    empty = xml.Measurement()
    assert empty.get_datasets() == [] and empty.get_hardware_info() is None

    shared = xml.Measurement(eis)
    shared.append_dataset(dc)
    held = shared.get_datasets()
    assert [type(d) for d in held] == [vl.EisDataset, vl.DcDataset]
    rows = dc.get_row_count()
    assert dc.append(dc.__copy__()) and eis.append(eis.__copy__())
    # The constructor's dataset is the caller's; the appended one is a copy taken at the call.
    assert shared.get_datasets()[0].get_row_count() == eis.get_row_count()
    assert shared.get_datasets()[1].get_row_count() == rows
    # Datasets handed out are the stored ones, not copies.
    assert held[1].append(held[1].__copy__())
    assert shared.get_datasets()[1].get_row_count() == 2 * rows

    for args in ((None,), (1,), (dc, dc)):
        with pytest.raises(TypeError):
            xml.Measurement(*args)
    with pytest.raises(TypeError):
        shared.append_dataset(None)


def test_exporter_options_are_copies_per_instance():
    default = xml.VXmlExporter()
    options = xml.ExportOptions()
    assert (options.generator, options.generator_version, options.compact_xml) == ("lib_varnel_link", "0.1", False)
    assert (default.get_generator(), default.get_generator_version(), default.produces_compact_xml()) == (
        "lib_varnel_link", "0.1", False)
    assert not xml.VXmlExporter("lab", "2").produces_compact_xml()
    assert xml.VXmlExporter("lab", "2", True).produces_compact_xml()
    assert xml.VXmlExporter("lab", "2", compact_xml=True).produces_compact_xml()
    assert xml.VXmlExporter.get_file_version() == default.get_file_version() == 4

    options.generator = "given"
    exporter = xml.VXmlExporter(options)
    options.generator = "changed after the constructor"
    assert exporter.get_generator() == "given"
    taken = exporter.get_options()
    taken.generator = "changed on a copy"
    assert exporter.get_generator() == "given"
    exporter.set_options(options)
    options.generator_version = "changed after set_options"
    assert exporter.get_options().generator_version == "0.1"
    exporter.set_generator("g")
    exporter.set_generator_version("v")
    exporter.set_compact_xml()
    assert (exporter.get_generator(), exporter.get_generator_version(), exporter.produces_compact_xml()) == (
        "g", "v", True)
    exporter.set_compact_xml(False)
    assert not exporter.produces_compact_xml()
    # Two exporters never influence each other.
    assert default.get_generator() == "lib_varnel_link"
    text = exporter.serialize_as_file_standalone(xml.Measurement())
    assert "<generator>g</generator>" in text and "<generator-version>v</generator-version>" in text


def test_serialized_forms(datasets):
    dc, _ = datasets
    exporter = xml.VXmlExporter()
    bare = exporter.serialize(dc)
    assert bare.startswith("<dataset") and "varnel-fileinfo" not in bare
    standalone = exporter.serialize_as_file_standalone(dc, "first run")
    assert standalone.startswith('<?xml version="1.0" encoding="utf-8" standalone="yes"?>')
    assert standalone.index("<varnel-fileinfo>") < standalone.index('<dataset type="DC"')
    assert "<comment>first run</comment>" in standalone
    assert "<comment></comment>" in exporter.serialize_as_file_standalone(dc)
    assert "\n    <" in bare and "\n    <" not in xml.VXmlExporter("a", "b", True).serialize(dc)

    tree = exporter.get_xml_element_tree(dc, user_comment="tree")
    assert isinstance(tree, ElementTree.Element)
    assert tree.tag == "dataset" and tree[0].tag == "varnel-fileinfo"
    assert tree[0].find("comment").text == "tree" and tree[1].get("type") == "DC"

    for call in (lambda: exporter.serialize(None), lambda: exporter.serialize("text"),
                 lambda: exporter.serialize_as_file_standalone(dc, 3),
                 lambda: exporter.save_as_file_standalone(dc, None),
                 lambda: exporter.save_as_file_standalone(dc, 7),
                 lambda: exporter.save_as_file_standalone(dc, "bad\0name.xml"),
                 lambda: exporter.get_xml_element_tree(None)):
        with pytest.raises(TypeError):
            call()

    info = xml.VarnelFileInfo()
    info.comment = b"\xff\xfe"
    with pytest.raises(UnicodeDecodeError):
        exporter.serialize(info)


@pytest.mark.parametrize("kind", [str, pathlib.Path, os.fsencode])
def test_saving_creates_missing_folders(tmp_path, kind):
    target = tmp_path / "one" / "two" / "file.xml"
    error = xml.VXmlExporter().save_as_file_standalone(xml.Measurement(), kind(target), "saved")
    assert isinstance(error, vl.ErrorObject) and not error
    assert error.get_error_code_enum() is Code.NONE
    imported = xml.VXmlImporter().import_from_file(target)
    assert imported.file_info.comment == "saved"
    assert os.listdir(target.parent) == ["file.xml"]


def test_a_failed_save_leaves_the_existing_file_whole(tmp_path, datasets):
    dc, _ = datasets
    source = tmp_path / "source.xml"
    assert not xml.VXmlExporter().save_as_file_standalone(dc, source)
    assert source.stat().st_size > 2048
    target = tmp_path / "target.xml"
    target.write_text("the old content")
    # In a child whose files may not grow beyond 1 KiB, so the new file fails part-way.
    report = run_child("""
        import resource
        from varnel_link import xml
        dataset = xml.VXmlImporter().import_from_file({source!r}).object
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
        error = xml.VXmlExporter().save_as_file_standalone(dataset, {target!r})
        print(json.dumps({{"code": error.get_error_code_enum().name}}))
    """, source=str(source), target=str(target))
    assert report["code"] == "FILE_COULD_NOT_BE_WRITTEN"
    assert target.read_text() == "the old content"
    assert sorted(os.listdir(tmp_path)) == ["source.xml", "target.xml"]


def test_datasets_from_the_double_import_back_equal(tmp_path, datasets):
    dc, eis = datasets
    exporter, importer = xml.VXmlExporter(), xml.VXmlImporter()
    for dataset, state, typed_memory, typed_file in (
            (dc, dc_state, importer.import_from_memory_as_dc_dataset, importer.import_from_file_as_dc_dataset),
            (eis, eis_state, importer.import_from_memory_as_eis_dataset,
             importer.import_from_file_as_eis_dataset)):
        path = tmp_path / f"{type(dataset).__name__}.xml"
        assert not exporter.save_as_file_standalone(dataset, path)
        text = exporter.serialize_as_file_standalone(dataset).encode()
        results = [importer.import_from_file(path), importer.import_from_memory(text), typed_memory(text),
                   typed_file(str(path))]
        for imported in results:
            assert isinstance(imported, xml.ImportedFile), imported
            assert type(imported.object) is type(dataset)
            assert state(imported.object) == state(dataset)
            assert exporter.serialize(imported.object) == exporter.serialize(dataset)
            assert imported.file_info.file_version == 4 and imported.file_info.type == "dataset"
        assert type(importer.deserialize(exporter.serialize(dataset).encode())) is type(dataset)

    # A measurement holding both keeps their order and content.
    measurement = xml.Measurement(dc)
    measurement.append_dataset(eis)
    imported = importer.import_from_memory_as_measurement(
        exporter.serialize_as_file_standalone(measurement).encode())
    back = imported.object.get_datasets()
    assert [type(d) for d in back] == [vl.DcDataset, vl.EisDataset]
    assert dc_state(back[0]) == dc_state(dc) and eis_state(back[1]) == eis_state(eis)
    assert exporter.serialize(imported.object) == exporter.serialize(measurement)
    assert type(importer.deserialize(exporter.serialize(measurement).encode())) is xml.Measurement


def test_typed_imports_refuse_other_payloads(datasets):
    dc, eis = datasets
    exporter, importer = xml.VXmlExporter(), xml.VXmlImporter()
    texts = {"dc": exporter.serialize_as_file_standalone(dc).encode(),
             "eis": exporter.serialize_as_file_standalone(eis).encode(),
             "measurement": exporter.serialize_as_file_standalone(xml.Measurement()).encode()}
    methods = {"dc": importer.import_from_memory_as_dc_dataset,
               "eis": importer.import_from_memory_as_eis_dataset,
               "measurement": importer.import_from_memory_as_measurement}
    for payload, text in texts.items():
        for wanted, method in methods.items():
            result = method(text)
            if wanted == payload:
                assert isinstance(result, xml.ImportedFile)
            else:
                assert isinstance(result, vl.ErrorObject) and result
                assert result.get_error_code_enum() is Code.RESOURCE_CONTENT_INVALID
                assert result.get_message_parameters() == [MISMATCH]


def test_import_failures_are_values(tmp_path):
    importer = xml.VXmlImporter()
    missing = tmp_path / "missing.xml"
    empty = tmp_path / "empty.xml"
    empty.write_bytes(b"")
    cases = [
        (importer.import_from_memory, b"", Code.RESOURCE_CONTENT_INVALID),
        (importer.import_from_memory, b"<dataset", Code.RESOURCE_CONTENT_INVALID),
        (importer.import_from_memory, b"<dataset/>", Code.RESOURCE_CONTENT_INVALID),
        (importer.deserialize, b"<nothing-known/>", Code.TYPE_NAME_UNKNOWN),
        (importer.deserialize, b"", Code.RESOURCE_CONTENT_INVALID),
        (importer.import_from_file, missing, Code.FILE_NOT_FOUND),
        (importer.import_from_file, str(missing), Code.FILE_NOT_FOUND),
        (importer.import_from_file_as_dc_dataset, missing, Code.FILE_NOT_FOUND),
        (importer.import_from_file, empty, Code.FILE_IS_EMPTY),
        (importer.read_file_info, missing, Code.FILE_NOT_FOUND),
    ]
    for method, argument, code in cases:
        result = method(argument)
        assert isinstance(result, vl.ErrorObject) and result, (method.__name__, argument)
        assert result.get_error_code_enum() is code, (method.__name__, argument)

    for method in (importer.import_from_memory, importer.import_from_memory_as_dc_dataset, importer.deserialize):
        for bad in ("<dataset/>", bytearray(b"<dataset/>"), memoryview(b"<dataset/>"), None):
            with pytest.raises(TypeError):
                method(bad)
    for method in (importer.import_from_file, importer.read_file_info, importer.import_from_file_as_measurement):
        for bad in (None, 3, "bad\0name"):
            with pytest.raises(TypeError):
                method(bad)
    with pytest.raises(TypeError):
        importer.import_from_memory()


@pytest.mark.parametrize("version, supported", [(0, False), (1, True), (4, True), (5, False)])
def test_only_supported_versions_import_but_every_version_reads_as_information(tmp_path, datasets, version,
                                                                              supported):
    path = version_file(tmp_path, datasets[0], version)
    importer = xml.VXmlImporter()
    info = importer.read_file_info(path)
    assert isinstance(info, xml.VarnelFileInfo) and info.file_version == version
    assert xml.XmlFormatVersion.is_supported(info.file_version) is supported
    results = [importer.import_from_file(path), importer.import_from_file_as_dc_dataset(path),
               importer.import_from_memory(path.read_bytes()),
               importer.import_from_memory_as_dc_dataset(path.read_bytes())]
    for result in results:
        if supported:
            assert isinstance(result, xml.ImportedFile)
        else:
            assert result.get_error_code_enum() is Code.FILE_VERSION_NOT_SUPPORTED


def test_imported_file_hands_out_its_object_and_a_view_of_its_information(datasets):
    dc, _ = datasets
    text = xml.VXmlExporter().serialize_as_file_standalone(dc).encode()
    importer = xml.VXmlImporter()
    first, second = importer.import_from_memory(text), importer.import_from_memory(text)
    assert first.object is not second.object
    rows = first.object.get_row_count()
    assert first.object.append(dc)
    assert first.object.get_row_count() == 2 * rows and second.object.get_row_count() == rows
    info = first.file_info
    info.comment = "edited"
    assert first.file_info.comment == "edited"
    del first
    assert info.comment == "edited"
    second.file_info.generator = "edited"
    assert second.file_info.generator == "edited"
    for name in ("object", "file_info"):
        with pytest.raises(AttributeError):
            setattr(second, name, None)


def test_measurement_with_hardware_information(connected, datasets):
    job = vl.control.GetHardwareInfoJob()
    assert not connected.do_job(job), job.get_last_job_error_message()
    hardware = job.get_job_result()
    dc, eis = datasets
    measurement = xml.Measurement(hardware, eis)
    measurement.append_dataset(dc)
    stored = measurement.get_hardware_info()
    assert isinstance(stored, vl.HardwareInfo) and stored is not measurement.get_hardware_info()
    exporter = xml.VXmlExporter()
    text = exporter.serialize_as_file_standalone(measurement)
    assert "<hardware-info" in text
    back = xml.VXmlImporter().import_from_memory_as_measurement(text.encode()).object
    assert exporter.serialize(back) == exporter.serialize(measurement)
    assert len(back.get_hardware_info().paths) == len(hardware.paths)
    replaced = xml.Measurement()
    replaced.set_hardware_info(hardware)
    assert exporter.serialize(replaced) == exporter.serialize(xml.Measurement(hardware))
