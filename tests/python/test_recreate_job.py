"""recreate_original_job: a dataset turned back into the job that produced it, for every technique."""

import re

import pytest

import varnel_link as vl
from test_meas_dc_jobs import DC_TECHNIQUES
from test_meas_eis_jobs import all_jobs
from varnel_link import meas, xml
from varnel_link.meas import stop

META = {"cell": "7", "operator": "ab"}


def conditions():
    return [stop.MinMaxLimitStopCondition("voltage", -2.0, 3.0),
            stop.IntegratingLimitStopCondition("current", "time", 10.0)]


def plain(value):
    """A record as nested dicts and lists of plain values, for field-by-field comparison."""
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if value is None or isinstance(value, (bool, int, float, str, vl.DriftCorrection)):
        return value
    return {name: plain(getattr(value, name)) for name in dir(value)
            if not name.startswith("_") and not callable(getattr(value, name))}


def stop_block(dataset):
    text = xml.VXmlExporter().serialize(dataset)
    return re.search(r"<stop-conditions>.*?</stop-conditions>", text, re.S).group(0)


def run(link, job):
    job.set_job_options(vl.JobOptions(True, False))
    assert not link.do_job(job), job.get_last_job_error_message()
    return link.get_job_result_data(job)


def reimported(dataset):
    text = xml.VXmlExporter().serialize_as_file_standalone(dataset).encode()
    return xml.VXmlImporter().import_from_memory(text).object


def check_recreated(recreated, original, dataset):
    assert type(recreated) is type(original)
    assert plain(recreated.parameters) == plain(original.parameters)
    assert dataset.get_job_info().get_user_metadata() == META or isinstance(dataset, vl.EisDataset)
    options = recreated.get_job_options()
    assert (options.bypass_queue, options.discard_result_data) == (False, False)
    assert recreated.get_last_job_status() is vl.JobStatusEnum.UNKNOWN
    assert recreated.get_last_job_info().get_job_id() == ""


@pytest.mark.parametrize("cls,values", DC_TECHNIQUES, ids=[cls.__name__ for cls, _ in DC_TECHNIQUES])
def test_every_dc_technique_recreates_its_job(connected, cls, values):
    original = cls(**values, meta_data=META, stop_conditions=conditions())
    dataset = run(connected, original)
    for source in (dataset, reimported(dataset)):
        recreated = source.recreate_original_job()
        check_recreated(recreated, original, source)
        # The same job again: same parameters, meta data and stop conditions reach the workstation.
        again = run(connected, recreated)
        assert again.get_job_info().get_user_metadata() == META
        assert stop_block(again) == stop_block(dataset)
        assert plain(again.recreate_original_job().parameters) == plain(original.parameters)
    assert "<type>min_max</type>" in stop_block(dataset)


def test_every_impedance_technique_recreates_its_job(connected):
    jobs = all_jobs()
    assert {type(job) for job in jobs} == {meas.EisGenerateJob, meas.EisFrequencyTableJob,
                                           meas.EisMultisineGenerateJob, meas.EisMultisineTableJob,
                                           meas.GeisVaGenerateJob, meas.GeisVaFrequencyTableJob}
    for original in jobs:
        dataset = run(connected, original)
        metadata = dataset.get_job_info().get_user_metadata()
        for source in (dataset, reimported(dataset)):
            recreated = source.recreate_original_job()
            check_recreated(recreated, original, source)
            again = run(connected, recreated)
            assert again.get_job_info().get_user_metadata() == metadata
            assert plain(again.recreate_original_job().parameters) == plain(original.parameters)


@pytest.fixture
def ocv_text(connected):
    dataset = run(connected, meas.OcvJob(10.0, 10.0, META, conditions()))
    return xml.VXmlExporter().serialize_as_file_standalone(dataset)


def with_job_type(text, job_type):
    assert text.count("<type>ocv</type>") == 1
    return text.replace("<type>ocv</type>", f"<type>{job_type}</type>")


@pytest.mark.parametrize("job_type", ["OCV", "Ocv", "ocv ", " ocv", "ac_cv", "unknown", "", "eis", "eis_table",
                                      "set_bias"])
def test_job_types_without_a_dc_job_class_recreate_none(ocv_text, job_type):
    imported = xml.VXmlImporter().import_from_memory_as_dc_dataset(with_job_type(ocv_text, job_type).encode())
    assert isinstance(imported, xml.ImportedFile), imported
    dataset = imported.object
    before = xml.VXmlExporter().serialize(dataset)
    assert dataset.recreate_original_job() is None
    # The dataset's own job information is only read.
    assert xml.VXmlExporter().serialize(dataset) == before


def test_missing_parameters_and_empty_datasets_recreate_none(ocv_text):
    without = re.sub(r"<parameters>\s*<duration>.*?</parameters>", "", ocv_text, count=1, flags=re.S)
    assert "<duration>" not in without
    imported = xml.VXmlImporter().import_from_memory_as_dc_dataset(without.encode())
    assert isinstance(imported, xml.ImportedFile), imported
    assert imported.object.recreate_original_job() is None
    assert vl.DcDataset().recreate_original_job() is None
    assert vl.EisDataset().recreate_original_job() is None


def test_an_impedance_dataset_with_a_dc_job_type_recreates_none(connected):
    dataset = run(connected, all_jobs()[0])
    text = xml.VXmlExporter().serialize_as_file_standalone(dataset)
    assert text.count("<type>eis</type>") == 1
    for job_type in ("cv", "ocv", "EIS", "eis_multisine_table "):
        changed = xml.VXmlImporter().import_from_memory_as_eis_dataset(
            text.replace("<type>eis</type>", f"<type>{job_type}</type>").encode())
        assert isinstance(changed, xml.ImportedFile), changed
        assert changed.object.recreate_original_job() is None, job_type


def test_docstrings():
    ending = ":returns: the recreated job object, or None if the job type is unknown or parameters are missing"
    for cls, tail in ((vl.DcDataset, "original parameters, metadata, and stop conditions."),
                      (vl.EisDataset, "original parameters and metadata.")):
        doc = cls.recreate_original_job.__doc__
        assert "Recreate the original job that produced this dataset." in doc
        assert tail in doc and doc.rstrip().endswith(ending)


def test_the_readme_file_round_trip(connected, tmp_path, monkeypatch):
    # The README's "Measurement files from Python" snippet, as written there.
    monkeypatch.chdir(tmp_path)
    cv = dict(DC_TECHNIQUES)[meas.CvJob]
    dataset = run(connected, meas.CvJob(**cv))
    exporter = xml.VXmlExporter("my lab script", "1.0")
    error = exporter.save_as_file_standalone(dataset, "results/cv.xml", "first cell")
    assert not error
    imported = xml.VXmlImporter().import_from_file_as_dc_dataset("results/cv.xml")
    assert not isinstance(imported, vl.ErrorObject)
    again = imported.object.recreate_original_job()
    assert isinstance(again, meas.CvJob)
    assert plain(again.parameters) == plain(dataset.recreate_original_job().parameters)
