"""Impedance live data in Python: what each callback receives for every impedance technique, and the
header records' equality and views."""

import cmath
import gc
import math
import threading

import pytest

import varnel_link as vl
from varnel_link import VarnelLinkEventHandler as Handler, meas

from test_meas_eis_jobs import CURRENTS, GENERATE, MULTISINE, MULTISINE_TABLE, entry

# The double's impedance element: 100 Ohm in series with 1 uF.
def impedance(frequency):
    return complex(100.0, -1.0 / (2 * math.pi * frequency * 1e-6))


def generated_frequencies(params):
    high, low = params["max_frequency"], params["min_frequency"]
    return [high * (low / high) ** (i / 4) for i in range(5)]


TECHNIQUES = [
    (lambda: meas.EisGenerateJob(**GENERATE), generated_frequencies(GENERATE), False),
    (lambda: meas.EisFrequencyTableJob(0.0, [entry(100.0), entry(200.0), entry(50.0)]), [100.0, 200.0, 50.0], False),
    (lambda: meas.EisMultisineGenerateJob(**MULTISINE), generated_frequencies(MULTISINE), True),
    (lambda: meas.EisMultisineTableJob(dict(MULTISINE_TABLE, fundamental_frequency=10.0,
                                            harmonics=[{"harmonic": h, "weight": 1.0} for h in (1, 3, 5)])),
     [10.0, 30.0, 50.0], True),
    (lambda: meas.GeisVaGenerateJob(**GENERATE, **CURRENTS), generated_frequencies(GENERATE), False),
    (lambda: meas.GeisVaFrequencyTableJob(0.0, 0.001, 1.0, [entry(1000.0)]), [1000.0], False),
]


class Recorder:
    def __init__(self):
        self.lock = threading.Lock()
        self.events = []

    def add(self, *event):
        with self.lock:
            self.events.append(event)

    def of(self, kind):
        with self.lock:
            return [event[1:] for event in self.events if event[0] == kind]


@pytest.fixture
def recorded(connected):
    recorder = Recorder()
    for factory, kind in ((Handler.make_live_data_header_eis_event_handler, "header"),
                          (Handler.make_live_data_row_eis_event_handler, "row"),
                          (Handler.make_live_data_wave_event_handler, "waves"),
                          (Handler.make_live_data_finished_event_handler, "finished")):
        connected.set_event_handler(factory(lambda *args, kind=kind: recorder.add(kind, *args)))
    return connected, recorder


@pytest.mark.parametrize("build,frequencies,multisine", TECHNIQUES)
def test_every_impedance_technique_reaches_each_callback(recorded, build, frequencies, multisine, monkeypatch):
    unraisable = []
    monkeypatch.setattr("sys.unraisablehook", unraisable.append)
    link, recorder = recorded
    job = build()
    assert not link.do_job(job), job.get_last_job_error_message()
    assert not unraisable

    # Live-data callbacks run before the job's end is handled, so all of them have run by now.
    [(header, job_info)] = recorder.of("header")
    assert isinstance(header, vl.LiveDataHeaderEis) and isinstance(header, vl.LiveDataHeader)
    assert isinstance(job_info, vl.JobInfo)
    assert header.get_short_type() == "EIS"
    meta_names = [c.get_dimension() for c in header.get_meta_data_header()]
    assert meta_names == ["frequency", "periods", "time", "wave_id", "wave_size"]
    assert header.get_columns() == header.get_meta_data_header()
    assert header.get_number_of_columns() == 5
    [imp] = header.get_impedances_headers()
    assert (imp.get_numerator_path(), imp.get_denominator_path()) == ("MAIN:1:POT:U", "MAIN:1:POT:I")
    assert imp.get_impedance_name() == "MAIN.1.POT.U/MAIN.1.POT.I"
    assert [c.get_dimension() for c in imp.get_columns()] == ["|impedance|", "phase"]
    assert [p.get_name() for p in header.get_paths_data_headers()] == ["voltage", "current"]
    assert [p.get_uri() for p in header.get_async_paths_data_headers()] == ["MAIN:1:TEMP"]
    [pot] = header.get_potentiostats_data_headers()
    assert pot.get_uri() == "MAIN:1:POT" and [c.get_dimension() for c in pot.get_columns()] == ["bias"]

    rows = [row for (row,) in recorder.of("row")]
    assert len(rows) == len(frequencies)
    wave_id = meta_names.index("wave_id")
    for i, (row, frequency) in enumerate(zip(rows, frequencies)):
        assert isinstance(row, vl.LiveDataRowEis)
        meta = row.get_meta()
        assert meta[0] == pytest.approx(frequency)
        z = impedance(meta[0])
        assert row.get_impedances() == [[pytest.approx(abs(z)), pytest.approx(cmath.phase(z))]]
        assert len(row.get_paths()) == 2 and len(row.get_async_paths()) == 1
        assert row.get_potentiostats() == [[0.0]]
        waves = row.get_paths_waves()
        assert len(waves) == 2
        # Multisine rows share waves in pairs: only the first row of a wave carries its samples.
        shares_earlier_wave = multisine and i % 2 == 1
        assert meta[wave_id] == (i // 2 if multisine else i)
        assert all(len(w) == (0 if shares_earlier_wave else meta[wave_id + 1]) for w in waves)

    fragments = [w for (w,) in recorder.of("waves")]
    assert len(fragments) == len(frequencies)
    assert all(isinstance(f, vl.LiveDataWavesEis) for f in fragments)
    assert fragments[0].get_offset() == 0
    assert fragments[0].get_full_wave_size() == rows[0].get_meta()[wave_id + 1]
    assert [len(w) for w in fragments[0].get_waves()] == [fragments[0].get_full_wave_size() // 2] * 2

    [(finished,)] = recorder.of("finished")
    assert finished.get_job_id() == job.get_last_job_info().get_job_id()


def test_records_outlive_the_callback_and_header_views_keep_their_owner(recorded):
    link, recorder = recorded
    assert not link.do_job(meas.EisFrequencyTableJob(0.0, [entry(100.0)]))
    [(header, _)] = recorder.of("header")
    paths = header.get_paths_data_headers()
    recorder.events.clear()
    del header
    gc.collect()
    assert [p.get_name() for p in paths] == ["voltage", "current"]
    assert [c.get_unit() for c in paths[1].get_columns()] == ["A", "A"]


def test_header_equality_rules(recorded):
    link, recorder = recorded
    assert not link.do_job(meas.EisFrequencyTableJob(0.0, [entry(100.0)]))
    assert not link.do_job(meas.GeisVaFrequencyTableJob(0.0, 0.001, 1.0, [entry(10.0)]))
    (a, _), (b, _) = recorder.of("header")
    assert a == b and not (a != b)
    assert (a == None) is False  # noqa: E711
    voltage, current = a.get_paths_data_headers()
    assert voltage == b.get_paths_data_headers()[0]
    assert voltage != current
    [imp] = a.get_impedances_headers()
    assert imp == b.get_impedances_headers()[0]
    with pytest.raises(TypeError):
        voltage == None  # noqa: E711, B015
    with pytest.raises(TypeError):
        imp == voltage  # noqa: B015
    for unhashable in (a, voltage, imp):
        with pytest.raises(TypeError):
            hash(unhashable)


@pytest.mark.parametrize("cls", [vl.LiveDataHeaderEis, vl.PathDataHeader, vl.ImpedanceDataHeader,
                                 vl.PotentiostatDataHeader, vl.LiveDataRowEis, vl.LiveDataWavesEis])
def test_records_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()
