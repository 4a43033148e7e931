"""EisDataset and its views in Python: results fetched from the workstation double, lookups, calculations,
copies, append and what happens to views a later append invalidates."""

import cmath
import copy
import gc
import math

import pytest

import varnel_link as vl
from varnel_link import VarnelLinkEventHandler as Handler, meas

from test_eis_live_data import impedance
from test_meas_eis_jobs import MULTISINE_TABLE, entry


def run(link, job):
    rows = []
    handler = Handler.make_live_data_row_eis_event_handler(rows.append)
    link.set_event_handler(handler)
    try:
        assert not link.do_job(job), job.get_last_job_error_message()
    finally:
        link.clear_event_handler(handler)
    dataset = link.get_job_result_data(job)
    assert isinstance(dataset, vl.EisDataset), dataset
    return dataset, rows


def table_job(*frequencies):
    return meas.EisFrequencyTableJob(0.0, [entry(f) for f in frequencies])


def multisine_job():
    return meas.EisMultisineTableJob(dict(MULTISINE_TABLE, fundamental_frequency=10.0,
                                          harmonics=[{"harmonic": h, "weight": 1.0} for h in (1, 2, 3)]))


def test_a_result_holds_exactly_what_the_double_sent(connected):
    dataset, rows = run(connected, multisine_job())
    assert isinstance(dataset, vl.DataSet)
    assert dataset.get_job_info().get_job_id() != ""
    assert dataset.get_row_count() == len(rows) == 3
    names = [c.get_dimension() for c in dataset.get_meta_data_header()]
    assert names == ["frequency", "periods", "time", "wave_id", "wave_size"]
    for index in range(len(names)):
        assert dataset.get_meta_column(index) == [row.get_meta()[index] for row in rows]
    assert dataset.get_frequencies() == [10.0, 20.0, 30.0]
    assert dataset.get_times() == dataset.get_meta_column(2)
    assert dataset.get_wave_ids() == [0.0, 0.0, 1.0]

    imp = dataset.get_impedance_data("voltage", "current")
    assert imp.get_track("|impedance|") == [row.get_impedances()[0][0] for row in rows]
    assert imp["phase"] == [row.get_impedances()[0][1] for row in rows]
    voltage = dataset.get_path_data("voltage")
    assert voltage.get_tracks() == {"amplitude": [row.get_paths()[0][1] for row in rows],
                                    "dc": [row.get_paths()[0][0] for row in rows]}
    assert dataset.get_path_data("temperature").get_track("value") == [row.get_async_paths()[0][0] for row in rows]
    assert dataset.get_potentiostat_data("MAIN:1:POT")["bias"] == [0.0] * 3

    # Rows 0 and 1 share the wave the first of them carried; row 2 brought its own.
    waves = voltage.get_waves()
    assert waves == [rows[0].get_paths_waves()[0], rows[2].get_paths_waves()[0]]
    assert dataset.get_wave_for_row(0, 1) == dataset.get_wave_for_row("voltage", 1) == waves[0]
    assert dataset.get_wave_for_row("current", 2) == rows[2].get_paths_waves()[1]
    assert dataset.get_wave_for_row(2, 0) == []
    assert dataset.get_wave_for_row("temperature", 0) == []


def test_views_and_calculations_match_the_element(connected):
    dataset, _ = run(connected, table_job(1000.0, 10.0, 100.0, 10.0))
    imp = dataset.get_impedance_data()
    assert imp == dataset.get_impedance_data("current") == dataset.get_impedance_data_by_name("MAIN.1.POT.U/MAIN.1.POT.I")
    assert imp.get_impedance_name() == "MAIN.1.POT.U/MAIN.1.POT.I"
    assert (imp.get_numerator_dimension(), imp.get_denominator_dimension()) == ("voltage", "current")
    spectra = imp.get_calculated_spectra()
    assert list(spectra) == [10.0, 100.0, 1000.0]
    for frequency, z in spectra.items():
        assert z == pytest.approx(impedance(frequency))
    track = imp.get_calculated_complex_impedance_track()
    assert len(track) == 4 and track[0] == pytest.approx(impedance(1000.0))
    magnitude, phase = imp["|impedance|"][1], imp["phase"][1]
    assert track[1] == pytest.approx(cmath.rect(magnitude, phase))

    assert dataset.get_impedances_dimensions() == [("voltage", "current")]
    assert dataset.get_impedances_names() == ["MAIN.1.POT.U/MAIN.1.POT.I"]
    assert list(dataset.get_impedances_data()) == [("voltage", "current")]
    assert dataset.get_paths_dimensions() == list(dataset.get_paths_data()) == ["current", "temperature", "voltage"]
    current = dataset.get_path_data("current")
    assert current.get_dimension() == "current"
    assert current.get_dc_track() == current["dc"]
    assert current.get_impedance_data() == current.get_impedance_data("voltage") == imp
    assert current.get_impedances_data()[("voltage", "current")] == imp
    assert current.get_impedance_data("temperature") == vl.EisDataset.INVALID_IMPEDANCE_DATA
    assert dataset.get_potentiostats_identifiers() == ["MAIN:1:POT"]
    assert dataset.get_potentiostat_data() == dataset.get_potentiostats_data()["MAIN:1:POT"]
    assert dataset.get_potentiostat_data().get_identifier() == "MAIN:1:POT"
    assert dataset.get_path_data("temperature").get_waves() == []
    assert dataset.get_path_data("nothing") == vl.EisDataset.INVALID_PATH
    assert dataset.get_potentiostat_data("nothing") == vl.EisDataset.INVALID_POTENTIOSTAT
    assert imp["nothing"] == []

    with pytest.raises(TypeError):
        imp == None  # noqa: E711, B015
    with pytest.raises(TypeError):
        current == imp  # noqa: B015
    for view in (imp, current, dataset.get_potentiostat_data()):
        with pytest.raises(TypeError):
            hash(view)
        with pytest.raises(TypeError):
            list(view)


def test_an_empty_dataset_and_the_constants():
    dataset = vl.EisDataset()
    assert dataset.get_row_count() == 0
    assert dataset.get_frequencies() == dataset.get_wave_ids() == dataset.get_meta_column(0) == []
    assert dataset.get_meta_column(10**6) == []
    assert dataset.get_paths_data() == {} and dataset.get_impedances_data() == {}
    assert dataset.get_impedance_data() == vl.EisDataset.INVALID_IMPEDANCE_DATA
    assert dataset.get_potentiostat_data() == vl.EisDataset.INVALID_POTENTIOSTAT
    assert dataset.get_path_data("x").get_track_names() == []
    assert dataset.get_wave_id_for_row(5) == 5
    assert vl.EisDataset.INVALID_PATH.get_waves() == [] and vl.EisDataset.INVALID_PATH.get_impedances_data() == {}
    assert vl.EisDataset.INVALID_IMPEDANCE_DATA.get_calculated_spectra() == {}
    assert vl.EisDataset.EMPTY_SPECTRA == {}
    assert vl.EisDataset.EMPTY_TRACK == vl.EisDataset.EMPTY_COMPLEX_TRACK == vl.EisDataset.EMPTY_TRACKWAVE == []
    for name in ("EMPTY_TRACK", "EMPTY_SPECTRA", "INVALID_PATH"):
        with pytest.raises(AttributeError):
            setattr(vl.EisDataset, name, None)
        with pytest.raises(AttributeError):
            setattr(dataset, name, None)
    for call in (lambda: dataset.get_meta_column(-1), lambda: dataset.get_meta_column(1.0),
                 lambda: dataset.get_wave_for_row(-1, 0), lambda: dataset.__deepcopy__([])):
        with pytest.raises(TypeError):
            call()
    with pytest.raises(TypeError):
        vl.ImpedanceData()
    assert dataset.get_info().type is vl.DatasetType.AC
    assert math.isnan(dataset.get_info().first_time_value)


def test_copies_outlive_their_source(connected):
    dataset, _ = run(connected, table_job(100.0, 200.0))
    deep = copy.deepcopy(dataset)
    shallow = copy.copy(dataset)
    expected = dataset.get_impedance_data().get_calculated_spectra()
    del dataset
    gc.collect()
    for duplicate in (deep, shallow):
        assert duplicate.get_impedance_data().get_calculated_spectra() == expected
        assert duplicate.get_frequencies() == [100.0, 200.0]


def test_append_to_itself_doubles_the_rows(connected):
    dataset, _ = run(connected, table_job(100.0, 200.0))
    times = dataset.get_times()
    assert dataset.append(dataset, 0.5)
    assert dataset.get_row_count() == 4
    assert dataset.get_frequencies() == [100.0, 200.0, 100.0, 200.0]
    assert dataset.get_times() == pytest.approx(times + [t + times[-1] + 0.5 for t in times])


def test_append_joins_results_and_invalidates_earlier_views(connected):
    first, _ = run(connected, table_job(100.0, 200.0))
    second, _ = run(connected, table_job(300.0))
    view = first.get_path_data("voltage")
    impedance_view = view.get_impedance_data()
    missing = (view.get_impedance_data("nothing"), first.get_impedance_data("nothing"), first.get_path_data("x"))
    held_track = view["dc"]
    times = first.get_times()

    assert not first.append(vl.EisDataset())
    with pytest.raises(RuntimeError):
        view.get_dc_track()  # every append rebuilds the views, also a refused one
    view = first.get_path_data("voltage")

    assert first.append(second, 1.5)
    assert first.get_row_count() == 3
    assert first.get_frequencies() == [100.0, 200.0, 300.0]
    assert first.get_times() == times + [times[-1] + 1.5 + second.get_times()[0]]
    assert second.get_row_count() == 1
    # Views taken before the append refuse to read the columns it freed; lists taken before stay as they were.
    for stale in (lambda: view.get_dc_track(), lambda: view["dc"], lambda: impedance_view.get_calculated_spectra(),
                  lambda: view == first.get_path_data("voltage")):
        with pytest.raises(RuntimeError):
            stale()
    assert held_track == [0.0, 0.0]
    # Failed lookups gave the class constants, which no append invalidates.
    assert missing == (vl.EisDataset.INVALID_IMPEDANCE_DATA, vl.EisDataset.INVALID_IMPEDANCE_DATA,
                       vl.EisDataset.INVALID_PATH)
    assert len(first.get_path_data("voltage").get_waves()) == 3
    assert first.get_wave_ids() == [0.0, 1.0, 2.0]

    # A view keeps its dataset alive.
    fresh = first.get_impedance_data()
    del first
    gc.collect()
    assert len(fresh.get_calculated_spectra()) == 3


def test_the_raising_facade_returns_an_eis_dataset(workstation):
    link = vl.VarnelLinkExc(workstation.host, workstation.port)
    link.connect()
    try:
        job = table_job(100.0, 200.0)
        link.do_job(job)
        dataset = link.get_job_result_data(job)
        assert type(dataset) is vl.EisDataset
        assert dataset.get_frequencies() == [100.0, 200.0]
    finally:
        link.disconnect()
