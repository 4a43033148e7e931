/*
 * Tests the Setting value holder and the SettingsSet name-to-setting map, along with the map's
 * JSON writer. A Setting holds one typed value, and each assignment replaces both the value and
 * its type. A getter for a type other than the held one throws std::bad_variant_access; the only
 * exception is getBoolValue on a default Setting, which reads false. The update status, meaning
 * the success flag and the failure reason, is kept apart from the value, so it survives
 * reassignment and copying. SettingsSet keeps the first pair of a repeated name. Its lookup of an
 * absent name depends on constness, and its writer skips uninitialised settings.
 */
#include "json_common/configuration/settingsset_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <variant>

// A default Setting reads as false through getBoolValue and throws from every other typed getter.
// A change to the default state must keep both behaviours.
TEST(Setting, DefaultIsUninitialisedFalse) {
    const Setting setting;
    EXPECT_EQ(setting.getType(), Setting::Type::UNINITIALIZED);
    EXPECT_FALSE(setting.getBoolValue());
    EXPECT_THROW(setting.getIntValue(), std::bad_variant_access);
    EXPECT_THROW(setting.getDoubleValue(), std::bad_variant_access);
    EXPECT_THROW(setting.getStringValue(), std::bad_variant_access);
    EXPECT_FALSE(setting.successfullyUpdated());
    EXPECT_TRUE(setting.getUpdateFailureReason().isNone());
}

// Only the last assignment counts. Assigning 1.5 and then 5 leaves an INT with nothing left of the
// DOUBLE, so getDoubleValue throws rather than widening 5 to 5.0.
TEST(Setting, ConstructorsAndAssignmentsSetTypeFromValueWithoutConverting) {
    EXPECT_EQ(Setting(true).getType(), Setting::Type::BOOL);
    EXPECT_EQ(Setting(5).getType(), Setting::Type::INT);
    EXPECT_EQ(Setting(2.5).getType(), Setting::Type::DOUBLE);
    EXPECT_EQ(Setting("abc").getType(), Setting::Type::STRING);
    EXPECT_EQ(Setting(std::string_view("abc")).getStringValue(), "abc");

    Setting setting(true);
    setting = "abc";
    EXPECT_EQ(setting.getType(), Setting::Type::STRING);
    EXPECT_EQ(setting.getStringValue(), "abc");
    EXPECT_THROW(setting.getBoolValue(), std::bad_variant_access);

    setting = 1.5;
    setting = 5;
    EXPECT_EQ(setting.getType(), Setting::Type::INT);
    EXPECT_EQ(setting.getIntValue(), 5);
    EXPECT_THROW(setting.getDoubleValue(), std::bad_variant_access);

    setting = std::string_view("x");
    setting = false;
    EXPECT_EQ(setting.getType(), Setting::Type::BOOL);
    EXPECT_FALSE(setting.getBoolValue());
}

// The int64 extremes must come back unchanged. The uint32 value 4000000000 is above the int32
// range, so any path through a 32-bit int would turn it negative.
TEST(Setting, IntegersKeepAllSixtyFourBits) {
    constexpr int64_t big = std::numeric_limits<int64_t>::max() - 1;
    Setting setting(big);
    EXPECT_EQ(setting.getIntValue(), big);
    setting = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(setting.getIntValue(), std::numeric_limits<int64_t>::min());
    setting = uint32_t{4000000000u};
    EXPECT_EQ(setting.getIntValue(), 4000000000);
}

// A null const char* is rejected with std::logic_error both when constructing and when assigning,
// instead of a string being built from it.
TEST(Setting, NullTextIsRefused) {
    const char* null_text = nullptr;
    EXPECT_THROW(Setting{null_text}, std::logic_error);
    Setting setting(1);
    EXPECT_THROW(setting = null_text, std::logic_error);
}

// The success flag and failure reason set before assigning "other" are still there afterwards, and
// copy construction carries them along with the value.
TEST(Setting, UpdateResultSurvivesValueChanges) {
    Setting setting(1);
    const ErrorObject reason(ErrorCodeEnum::SETTINGS_NOT_APPLIED, "refused {0}", "x");
    setting.setUpdateFailureReason(ErrorObject(reason));
    setting.setSuccessfullyUpdated(true);
    setting = "other";
    EXPECT_TRUE(setting.successfullyUpdated());
    EXPECT_EQ(setting.getUpdateFailureReason(), reason);
    const Setting copy = setting;
    EXPECT_EQ(copy.getUpdateFailureReason(), reason);
    EXPECT_TRUE(copy.successfullyUpdated());
}

// The name "a" appears twice among three pairs. A size of 2 and a value of 1 show that the first
// pair is kept and the later duplicate is dropped.
TEST(SettingsSet, FirstPairOfARepeatedNameWins) {
    const SettingsSet set({{"a", Setting(1)}, {"b", Setting(true)}, {"a", Setting(2)}});
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set["a"].getIntValue(), 1);
}

// On a const set, operator[] returns the shared SettingsSet::DUMMY for an unknown name and does
// not grow the set. On a non-const set it inserts an UNINITIALIZED Setting. The returned reference
// stays live, so 3.5 written through it is seen through the const view.
TEST(SettingsSet, LookupOfAbsentNameDependsOnConstness) {
    SettingsSet set({{"a", Setting(1)}});
    const SettingsSet& read_only = set;
    EXPECT_EQ(&read_only["missing"], &SettingsSet::DUMMY);
    EXPECT_EQ(read_only.size(), 1u);

    Setting& inserted = set["missing"];
    EXPECT_EQ(inserted.getType(), Setting::Type::UNINITIALIZED);
    EXPECT_EQ(set.size(), 2u);
    inserted = 3.5;
    EXPECT_EQ(read_only["missing"].getDoubleValue(), 3.5);
}

// An empty set counts as all updated. A newly built Setting starts with the flag false, so the set
// is true only once both entries have been marked.
TEST(SettingsSet, AllSuccessfullyUpdated) {
    EXPECT_TRUE(SettingsSet{}.allSuccessfullyUpdated());
    SettingsSet set({{"a", Setting(1)}, {"b", Setting(2)}});
    set["a"].setSuccessfullyUpdated(true);
    EXPECT_FALSE(set.allSuccessfullyUpdated());
    set["b"].setSuccessfullyUpdated(true);
    EXPECT_TRUE(set.allSuccessfullyUpdated());
}

// Five settings give four keys, because the UNINITIALIZED one is omitted. The value 1 << 40 checks
// that integers wider than 32 bits reach JSON as int64 unchanged.
TEST(SettingsSetJson, WritesEachInitialisedSettingByType) {
    SettingsSet set({{"flag", Setting(true)},
                     {"count", Setting(int64_t{1} << 40)},
                     {"ratio", Setting(0.25)},
                     {"name", Setting("km")},
                     {"unset", Setting()}});
    const auto written = boost::json::value_from(set).as_object();
    EXPECT_EQ(written.size(), 4u);
    EXPECT_FALSE(written.contains("unset"));
    EXPECT_TRUE(written.at("flag").is_bool());
    EXPECT_EQ(written.at("count").as_int64(), int64_t{1} << 40);
    EXPECT_TRUE(written.at("ratio").is_double());
    EXPECT_EQ(written.at("ratio").as_double(), 0.25);
    EXPECT_EQ(written.at("name").as_string(), "km");
}

// JSON has no number for infinity, so the writer emits null for that setting.
TEST(SettingsSetJson, NonFiniteDoubleIsWrittenAsNull) {
    const SettingsSet set({{"x", Setting(std::numeric_limits<double>::infinity())}});
    EXPECT_TRUE(boost::json::value_from(set).as_object().at("x").is_null());
}
