"""Setting and SettingsSet: typed values, views into a set, copies, and the round trip to the workstation."""

import copy
import decimal
import gc

import pytest

import varnel_link as vl
from varnel_link import ErrorCodeEnum, Setting, SettingsSet, SettingType

WRONG_KIND = "std::get: wrong index for variant"
GETTERS = {
    SettingType.BOOL: "get_bool_value",
    SettingType.INT: "get_int_value",
    SettingType.DOUBLE: "get_double_value",
    SettingType.STRING: "get_string_value",
}


class Indexable:
    """Not an int, but usable as one through __index__."""

    def __index__(self):
        return 7

    def __str__(self):
        return "seven"


class Unprintable:
    def __str__(self):
        raise ValueError("no text")


class MyInt(int):
    pass


class MyFloat(float):
    pass


class MyStr(str):
    pass


class MemoDict(dict):
    pass


def check(setting, kind, value, text):
    assert setting.get_type() is kind
    got = getattr(setting, GETTERS[kind])()
    assert got == value and type(got) is type(value)
    assert setting.as_string() == text
    assert str(setting) == text
    # Only the getter of the held kind answers.
    for other, getter in GETTERS.items():
        if other is not kind:
            with pytest.raises(RuntimeError, match=WRONG_KIND):
                getattr(setting, getter)()


@pytest.mark.parametrize(
    "value, kind, expected, text",
    [
        (True, SettingType.BOOL, True, "true"),
        (False, SettingType.BOOL, False, "false"),
        (5, SettingType.INT, 5, "5"),
        (-7, SettingType.INT, -7, "-7"),
        # 64-bit values stay whole.
        (2**31, SettingType.INT, 2**31, "2147483648"),
        (2**63 - 1, SettingType.INT, 2**63 - 1, "9223372036854775807"),
        (-(2**63), SettingType.INT, -(2**63), "-9223372036854775808"),
        (Indexable(), SettingType.INT, 7, "7"),
        (MyInt(9), SettingType.INT, 9, "9"),
        (1e6, SettingType.DOUBLE, 1e6, "1e+06"),
        (0.1, SettingType.DOUBLE, 0.1, "0.1"),
        (1 / 3, SettingType.DOUBLE, 1 / 3, "0.333333"),
        (2.0, SettingType.DOUBLE, 2.0, "2"),
        (MyFloat(-2.5), SettingType.DOUBLE, -2.5, "-2.5"),
        ("abc", SettingType.STRING, "abc", "abc"),
        ("", SettingType.STRING, "", ""),
        ("grün ✓", SettingType.STRING, "grün ✓", "grün ✓"),
    ],
)
def test_constructor_picks_type_from_value(value, kind, expected, text):
    setting = Setting(value)
    check(setting, kind, expected, text)
    assert not setting.successfully_updated()
    assert setting.get_update_failure_reason().get_error_code_enum() is ErrorCodeEnum.NONE


def test_uninitialized_setting_reads_as_false():
    setting = Setting()
    assert setting.get_type() is SettingType.UNINITIALIZED
    assert setting.get_bool_value() is False
    assert setting.as_string() == str(setting) == "false"
    for getter in ("get_int_value", "get_double_value", "get_string_value"):
        with pytest.raises(RuntimeError, match=WRONG_KIND):
            getattr(setting, getter)()


@pytest.mark.parametrize(
    "value, error",
    [
        (None, RuntimeError),
        # Beyond 64 bits, or not a plain number: refused rather than read by truth value or rounded.
        (2**63, TypeError),
        (-(2**63) - 1, TypeError),
        (2**70, TypeError),
        (decimal.Decimal("1.5"), TypeError),
        ([1], TypeError),
        (object(), TypeError),
    ],
)
def test_constructor_refuses(value, error):
    with pytest.raises(error):
        Setting(value)


def test_assign_switches_type_in_place_and_chains():
    setting = Setting("x")
    assert setting.assign_int(2**40) is setting
    check(setting, SettingType.INT, 2**40, "1099511627776")
    assert setting.assign_bool(1).assign_double(2) is setting
    check(setting, SettingType.DOUBLE, 2.0, "2")
    assert setting.assign_bool(1).get_bool_value() is True
    check(setting.assign_string("y"), SettingType.STRING, "y", "y")
    check(setting.assign_int(Indexable()), SettingType.INT, 7, "7")
    for bad in (2**63, 1.5, decimal.Decimal("1.5"), "1"):
        with pytest.raises(TypeError):
            setting.assign_int(bad)
    check(setting, SettingType.INT, 7, "7")


def test_setting_copies_are_independent():
    original = Setting(5)
    for duplicate in (copy.copy(original), copy.deepcopy(original), original.__deepcopy__(MemoDict())):
        assert duplicate is not original
        duplicate.assign_string("changed")
        check(original, SettingType.INT, 5, "5")
    with pytest.raises(TypeError):
        original.__deepcopy__([])


# The value rule of both __setitem__ with a plain value and the list constructor.
VALUE_RULE = [
    (True, SettingType.BOOL, True),
    (1, SettingType.INT, 1),
    (MyInt(3), SettingType.INT, 3),
    (-(2**63), SettingType.INT, -(2**63)),
    (1.0, SettingType.DOUBLE, 1.0),
    (MyFloat(0.5), SettingType.DOUBLE, 0.5),
    ("1", SettingType.STRING, "1"),
    (MyStr("s"), SettingType.STRING, "s"),
    (None, SettingType.STRING, "None"),
    ([1, 2], SettingType.STRING, "[1, 2]"),
    # Only real ints are INT here; anything else goes by its text.
    (Indexable(), SettingType.STRING, "seven"),
    (decimal.Decimal("1.5"), SettingType.STRING, "1.5"),
]


@pytest.mark.parametrize("value, kind, expected", VALUE_RULE)
def test_value_rule(value, kind, expected):
    settings = SettingsSet()
    settings["a"] = Setting(9)
    settings["a"] = value
    from_list = SettingsSet([("a", value), ("b", 0)])
    for entry in (settings["a"], from_list["a"]):
        assert entry.get_type() is kind
        assert getattr(entry, GETTERS[kind])() == expected


@pytest.mark.parametrize(
    "value, error", [(2**63, OverflowError), (-(2**63) - 1, OverflowError), (Unprintable(), ValueError)]
)
def test_value_rule_failure_leaves_set_unchanged(value, error):
    settings = SettingsSet([("a", 1)])
    for key in ("a", "new"):
        with pytest.raises(error):
            settings[key] = value
    assert settings.keys() == ["a"]
    assert settings["a"].get_int_value() == 1
    with pytest.raises(error):
        SettingsSet([("a", 1), ("b", value)])


def test_list_constructor():
    kept = Setting(5)
    only_settings = SettingsSet([("a", kept), ("b", Setting("x"))])
    kept.assign_int(6)
    assert only_settings["a"].get_type() is SettingType.INT
    assert only_settings["a"].get_int_value() == 5
    # One plain value sends every value through the value rule: a Setting then counts by its text.
    mixed = SettingsSet([("a", Setting(5)), ("b", 2)])
    assert mixed["a"].get_type() is SettingType.STRING
    assert mixed["a"].get_string_value() == "5"
    # The first of a repeated name wins.
    assert SettingsSet([("a", 1), ("a", 2)])["a"].get_int_value() == 1
    assert SettingsSet([("a", Setting(1)), ("a", Setting(2))])["a"].get_int_value() == 1
    assert len(SettingsSet([])) == 0
    for bad in ([("a",)], [("a", 1, 2)], [(1, 1)], [5], None):
        with pytest.raises(TypeError):
            SettingsSet(bad)


def test_getitem_inserts_uninitialized_entry():
    settings = SettingsSet()
    entry = settings["x"]
    assert entry.get_type() is SettingType.UNINITIALIZED
    assert len(settings) == settings.size() == 1
    assert settings.keys() == ["x"]
    with pytest.raises(TypeError):
        settings[1]
    with pytest.raises(TypeError):
        settings[1] = 2


def test_views_write_through_and_keep_set_alive():
    settings = SettingsSet([("a", 1), ("b", 2)])
    view = settings["a"]
    assert view.assign_int(3) is view
    assert settings["a"].get_int_value() == 3
    settings["a"] = "text"
    assert view.get_string_value() == "text"
    settings["a"] = Setting(2.5)
    assert view.get_double_value() == 2.5

    # A copied-in Setting is a copy: later changes of the source stay outside.
    source = Setting(10)
    settings["c"] = source
    source.assign_int(11)
    assert settings["c"].get_int_value() == 10

    for name, entry in settings:
        if name == "b":
            entry.assign_string("via iteration")
    assert settings["b"].get_string_value() == "via iteration"

    # Growing the set (rehashing its table) keeps earlier views valid.
    for i in range(200):
        settings[f"k{i}"] = i
    assert view.get_double_value() == 2.5

    del settings
    gc.collect()
    assert view.get_double_value() == 2.5
    assert view.assign_bool(True).get_bool_value() is True


def test_iteration_and_keys_agree():
    settings = SettingsSet([(f"k{i}", i) for i in range(50)])
    pairs = list(settings)
    assert [name for name, _ in pairs] == settings.keys()
    assert sorted(settings.keys()) == sorted(f"k{i}" for i in range(50))
    assert all(entry.get_int_value() == int(name[1:]) for name, entry in pairs)
    # No __contains__: "in" compares the name with the yielded pairs.
    assert "k1" not in settings

    iterator = iter(settings)
    del settings
    gc.collect()
    assert len(list(iterator)) == 50


def test_iteration_stops_when_set_grows():
    settings = SettingsSet([(f"k{i}", i) for i in range(8)])
    with pytest.raises(RuntimeError, match="changed size during iteration"):
        for name, _ in settings:
            settings[name + "+"] = 0
    # Replacing entries is no growth.
    for name, _ in settings:
        settings[name] = "same"


def test_settings_set_copies_are_independent():
    settings = SettingsSet([("a", 1)])
    for duplicate in (copy.copy(settings), copy.deepcopy(settings), settings.__deepcopy__(MemoDict())):
        duplicate["a"].assign_int(2)
        duplicate["b"] = 3
        assert settings.keys() == ["a"]
        assert settings["a"].get_int_value() == 1
    with pytest.raises(TypeError):
        settings.__deepcopy__(None)


def test_all_successfully_updated_offline():
    assert SettingsSet().all_successfully_updated()
    settings = SettingsSet([("a", 1)])
    assert not settings.all_successfully_updated()
    # Without a connection every entry gets the failure written into it.
    vl.VarnelLink("127.0.0.1").update_settings(settings)
    entry = settings["a"]
    assert not entry.successfully_updated()
    assert entry.get_update_failure_reason().get_error_code_enum() is ErrorCodeEnum.CONNECTION_NOT_ESTABLISHED


ROUND_TRIP = [
    ("flag", True, SettingType.BOOL),
    ("small", -3, SettingType.INT),
    ("wide", 2**40 + 1, SettingType.INT),
    ("max", 2**63 - 1, SettingType.INT),
    ("min", -(2**63), SettingType.INT),
    ("ratio", 0.25, SettingType.DOUBLE),
    ("name", "bench 3", SettingType.STRING),
]


def test_update_and_get_against_workstation(connected):
    settings = SettingsSet([(name, value) for name, value, _ in ROUND_TRIP])
    settings["unset"]
    connected.update_settings(settings)
    for name, _, _ in ROUND_TRIP:
        assert settings[name].successfully_updated(), name
        assert settings[name].get_update_failure_reason().get_error_code_enum() is ErrorCodeEnum.NONE
    # An UNINITIALIZED entry is not sent, so it gets no result.
    assert not settings["unset"].successfully_updated()
    assert not settings.all_successfully_updated()

    stored = connected.get_settings()
    assert isinstance(stored, SettingsSet)
    assert sorted(stored.keys()) == sorted(name for name, _, _ in ROUND_TRIP)
    for name, value, kind in ROUND_TRIP:
        assert stored[name].get_type() is kind, name
        assert getattr(stored[name], GETTERS[kind])() == value, name
        assert not stored[name].successfully_updated()

    # Assigning keeps the update result; replacing the entry drops it.
    settings["wide"].assign_int(1)
    assert settings["wide"].successfully_updated()
    settings["flag"] = False
    assert not settings["flag"].successfully_updated()
    copied = copy.copy(settings)
    assert copied["wide"].successfully_updated()


def test_update_only_sent_entries_change(connected):
    first = SettingsSet([("a", 1), ("b", "x")])
    connected.update_settings(first)
    assert first.all_successfully_updated()
    connected.update_settings(SettingsSet([("a", 2**62)]))
    stored = connected.get_settings()
    assert stored["a"].get_int_value() == 2**62
    assert stored["b"].get_string_value() == "x"
