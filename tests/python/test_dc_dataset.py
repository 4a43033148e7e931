"""DC datasets and their headers in Python, fetched from the double or built empty."""

import copy
import gc
import math

import pytest

import varnel_link as vl
from varnel_link import meas

CV = (0.0, 1.0, -1.0, 0.0, 0.1, 25.0, 1.0, False, 0.01, False, 0.01, -0.01, 0.0, 0.0)
RAMP = (0.0, 1.0, 0.1, 0.0, 10.0, False, 0.1)


def fetch(connected, job):
    assert not connected.do_job(job)
    dataset = connected.get_job_result_data(job)
    assert isinstance(dataset, vl.DcDataset)
    return dataset


@pytest.fixture
def cv_and_ramp(connected):
    return fetch(connected, meas.CvJob(*CV)), fetch(connected, meas.RampJob(*RAMP))


def test_enum_and_summary_record():
    assert vl.DatasetType.DC.value is False and vl.DatasetType.AC.value is True
    assert vl.DatasetType(True) is vl.DatasetType.AC
    info = vl.DatasetInfo()
    assert (info.type, info.job_type, info.num_rows, info.first_time_value) == (vl.DatasetType.DC, "", 0, 0.0)
    assert info.jobInfo.get_status_detail_string() == "FAILED_TO_CREATE"
    for name, value in (("num_rows", -1), ("num_rows", 1.0), ("type", True), ("job_type", 3)):
        with pytest.raises(TypeError):
            setattr(info, name, value)
    view = vl.DatasetInfo().jobInfo  # keeps its record alive
    assert view.get_job_id() == ""
    for cls in (vl.AbstractDataset, vl.DataSet, vl.LiveDataHeader, vl.ColumnHeader):
        with pytest.raises(TypeError):
            cls()


def test_empty_dataset():
    dataset = vl.DcDataset()
    assert isinstance(dataset, vl.DataSet) and isinstance(dataset, vl.AbstractDataset)
    assert (dataset.get_row_count(), dataset.get_tracks(), dataset.get_dc_dimensions()) == (0, [], [])
    assert dataset.get_dc_tracks() == {}
    assert dataset.get_info().num_rows == 0 and math.isnan(dataset.get_info().first_time_value)
    assert dataset.get_header().get_number_of_columns() == 0 and dataset.get_header().get_columns() == []
    assert vl.DcDataset.EMPTY_TRACK == [] and dataset.get_dc_track("time") == []
    vl.DcDataset.EMPTY_TRACK.append(1.0)
    assert vl.DcDataset.EMPTY_TRACK == []
    with pytest.raises(AttributeError):
        vl.DcDataset.EMPTY_TRACK = [1.0]
    with pytest.raises(AttributeError):
        dataset.EMPTY_TRACK = [1.0]


def test_lookups(cv_and_ramp):
    cv, _ = cv_and_ramp
    columns = cv.get_header().get_columns()
    assert [c.get_dimension() for c in columns] == cv.get_dc_dimensions() == ["time", "potential", "current"]
    assert list(cv.get_dc_tracks()) == ["current", "potential", "time"]
    assert cv.get_dc_tracks()["potential"] == cv.get_dc_track("potential") == cv.get_tracks()[1]
    assert [cv.index_of(c) for c in columns] == [0, 1, 2]
    assert cv.index_of_dimension("current") == 2 and cv.index_of_urn(columns[1].get_urn()) == 1
    assert cv.index_of_dimension("Current") == -1 and cv.get_dc_track("Current") == []
    assert cv.index_of_urn("nowhere") == -1
    assert cv.get_info().num_rows == cv.get_row_count()
    assert cv.get_info().first_time_value == cv.get_tracks()[0][0]
    assert cv.get_job_info().get_job_id() != ""
    info = vl.DatasetInfo()
    view = info.jobInfo
    info.jobInfo = cv.get_job_info()
    del info
    gc.collect()
    assert view.get_job_id() == cv.get_job_info().get_job_id()
    with pytest.raises(TypeError):
        cv.index_of("time")


def test_headers_compare_by_columns_only(cv_and_ramp):
    cv, ramp = cv_and_ramp
    a, b = cv.get_header(), ramp.get_header()
    assert a.get_type() != b.get_type() and a == b
    assert a != None and a != "CV"  # noqa: E711
    first, second = a.get_columns()[:2]
    assert first == a.get_columns()[0] and first != second and first != "time"
    for unhashable in (a, first):
        with pytest.raises(TypeError):
            hash(unhashable)
    columns = a.get_columns()
    columns.clear()
    assert a.get_number_of_columns() == 3


def test_append_to_itself_doubles_the_rows(cv_and_ramp):
    for dataset in cv_and_ramp:
        rows = dataset.get_row_count()
        before = dataset.get_tracks()
        assert dataset.append(dataset, 1.0)
        after = dataset.get_tracks()
        assert dataset.get_row_count() == 2 * rows
        assert after[0][rows:] == pytest.approx([t + before[0][-1] + 1.0 for t in before[0]])
        assert after[1:] == [track + track for track in before[1:]]
        assert len(dataset.get_included_datasets()) == 2


def test_append_and_copies(cv_and_ramp):
    cv, ramp = cv_and_ramp
    receiver = vl.DcDataset()
    assert receiver.append(cv, 100.0)
    assert receiver.get_tracks() == cv.get_tracks()

    last_time = receiver.get_tracks()[0][-1]
    shallow, deep = copy.copy(receiver), copy.deepcopy(receiver)
    assert receiver.append(ramp, time_offset=1.0)
    times = receiver.get_tracks()[0]
    assert receiver.get_row_count() == cv.get_row_count() + ramp.get_row_count()
    assert times[cv.get_row_count()] == pytest.approx(last_time + 1.0 + ramp.get_tracks()[0][0])
    assert receiver.get_header().get_type() == "DC Combined"
    assert [i.job_type for i in receiver.get_included_datasets()] == [cv.get_header().get_type(),
                                                                    ramp.get_header().get_type()]
    for copied in (shallow, deep):
        assert copied.get_tracks() == cv.get_tracks() and copied.get_included_datasets() == []
    with pytest.raises(TypeError):
        receiver.append(object())
    with pytest.raises(TypeError):
        receiver.append(cv, "1.0")
