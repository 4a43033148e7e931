"""The device tree in Python: lookups, element views, list copies and refusals."""

import gc

import pytest

import varnel_link as vl
from varnel_link import control as c

PATH_URL = "MAIN:1:POT:U~KVA:1:KVA_U"
PATH_URN = "354531:POT:U~354531:KVA_U"


@pytest.fixture
def tree(connected):
    job = c.GetHardwareInfoJob()
    assert not connected.do_job(job)
    return job.get_job_result()


@pytest.mark.parametrize(
    "method, argument, expected",
    [
        ("constains_urn", PATH_URN, True),
        ("constains_url", PATH_URL, True),
        ("constains_urn", "354531:POT", True),
        ("constains_urn", PATH_URN.lower(), False),
        ("constains_urn", PATH_URN[:-1], False),
        ("constains_url", PATH_URN, False),
        ("convert_urn_to_url", PATH_URN, PATH_URL),
        ("convert_url_to_urn", PATH_URL, PATH_URN),
        ("convert_urn_to_url", "354531:POT", "MAIN:1:POT"),
        ("convert_url_to_urn", "absent", ""),
        ("convert_urn_to_url", "", ""),
    ],
)
def test_lookups(tree, method, argument, expected):
    assert getattr(tree, method)(argument) == expected


def test_a_name_in_a_path_and_a_potentiostat_resolves_to_the_path(tree):
    tree.paths[0].urn = "354531:POT"
    assert tree.convert_urn_to_url("354531:POT") == PATH_URL


def test_lists_and_views(tree):
    paths = tree.paths
    paths.append(paths[0])
    assert len(tree.paths) == 2
    tree.paths[0].relevance = 0.5
    assert tree.paths[0].relevance == 0.5

    # A view read before its list was replaced keeps its record; the new list is independent.
    old = tree.paths[0]
    gains = old.gain_ranges
    tree.paths = tree.paths[1:]
    gc.collect()
    assert [p.url for p in tree.paths] == ["MAIN:1:POT:I~KVA:1:KVA_I"]
    assert (old.url, [g.nominal_gain for g in gains]) == (PATH_URL, [1.0, 10.0])
    old.url = "changed"
    assert tree.paths[0].url == "MAIN:1:POT:I~KVA:1:KVA_I"

    potentiostat = tree.potentiostats[0]
    ranges = potentiostat.current_ranges
    potentiostat.current_ranges = []
    assert [r.index for r in ranges] == [0, 1, 2]
    workstation = tree.workstation
    del tree
    gc.collect()
    assert workstation.serial_number and potentiostat.url == "MAIN:1:POT"


def test_refusals(tree):
    for cls in (vl.HardwareInfo, vl.PathInfo, vl.GainRange, vl.CardInfo, vl.CurrentRange):
        with pytest.raises(TypeError):
            cls()
    potentiostat = tree.potentiostats[0]
    with pytest.raises(TypeError):
        potentiostat.dac_resolution = 2**31
    with pytest.raises(TypeError):
        tree.paths = [tree.cards[0]]
    assert potentiostat.dac_resolution == 20 and len(tree.paths) == 2
    current = potentiostat.current_ranges[0]
    with pytest.raises(AttributeError):
        current.enabled
    with pytest.raises(AttributeError):
        potentiostat.bandwidth_ranges[0].enabled
    potentiostat.has_calibration_data = 0
    tree.paths[0].relevance = 1
    assert potentiostat.has_calibration_data is False and tree.paths[0].relevance == 1.0
