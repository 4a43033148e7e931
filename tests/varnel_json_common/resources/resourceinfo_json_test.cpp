/*
 * Checks the boost::json conversion of ResourceInfo. The reader falls back to defaults on input of
 * the wrong shape, while the writer emits a fixed list of ten keys. Each test parses text with
 * json, reads it through value_to (directly or via read), and then inspects the fields or writes
 * the record back with value_from.
 */
#include "json_common/resources/resourceinfo_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

namespace {

ResourceInfo read(std::string_view text) {
    return boost::json::value_to<ResourceInfo>(json(text));
}

} // namespace

TEST(ResourceInfoJson, RoundTripsAFullRecord) {
    const auto source = json(R"({"resource_id":"r-1","type":"JOB_RESULT","sub_type":"DATASET_AC",
        "created_by":"JOB","job_id":"j-9","name":"result","created":"2026-12-14T10:00:00","updated":"later",
        "size":1048576,
        "header":{"rows":3},"extra":1})");
    const auto info = boost::json::value_to<ResourceInfo>(source);
    EXPECT_EQ(info.resource_id, "r-1");
    EXPECT_EQ(info.type, ResourceTypeEnum::JOB_RESULT);
    EXPECT_EQ(info.sub_type, ResourceSubTypeEnum::DATASET_AC);
    EXPECT_EQ(info.created_by, ResourceCreatorEnum::JOB);
    EXPECT_EQ(info.size, 1048576u);
    ASSERT_TRUE(info.header);
    EXPECT_EQ(*info.header, json(R"({"rows":3})"));

    // The writer emits exactly these ten keys in this order and drops the unknown "extra" key.
    // Erasing "extra" from the source lets the whole objects compare equal, which also needs size
    // to come back as the integer token 1048576.
    const auto written = boost::json::value_from(info);
    EXPECT_EQ(keysOf(written.as_object()),
              (std::vector<std::string>{"resource_id", "type", "sub_type", "created_by", "job_id", "name",
                                        "created", "updated", "size", "header"}));
    auto expected = source.as_object();
    expected.erase("extra");
    EXPECT_EQ(written, expected);
    // Copies share the header.
    const ResourceInfo copy = info;
    // Compares raw pointers, so two headers with equal contents would not pass.
    EXPECT_EQ(copy.header.get(), info.header.get());
}

TEST(ResourceInfoJson, NonObjectsGiveTheDefault) {
    // Neither an array nor null is an object, and both read as a default record instead of
    // throwing.
    for (const char* text : {"[]", "null"}) {
        const auto info = read(text);
        EXPECT_EQ(info.type, ResourceTypeEnum::UNDEFINED);
        EXPECT_EQ(info.size, 0u);
        EXPECT_FALSE(info.header);
    }
}

TEST(ResourceInfoJson, EnumerationsFallBackToTheirDefaults) {
    // Enumeration texts must match exactly. Lowercase or numeric forms fall back to UNDEFINED,
    // DEFAULT or CLIENT, and "USER" also yields CLIENT.
    EXPECT_EQ(read(R"({"type":"job_result"})").type, ResourceTypeEnum::UNDEFINED);
    EXPECT_EQ(read(R"({"type":6})").type, ResourceTypeEnum::UNDEFINED);
    EXPECT_EQ(read(R"({"type":"WAVE"})").type, ResourceTypeEnum::WAVE);
    EXPECT_EQ(read(R"({"sub_type":"dataset_dc"})").sub_type, ResourceSubTypeEnum::DEFAULT);
    EXPECT_EQ(read(R"({"sub_type":"DATASET_DC"})").sub_type, ResourceSubTypeEnum::DATASET_DC);
    EXPECT_EQ(read(R"({"created_by":"USER"})").created_by, ResourceCreatorEnum::CLIENT);
    EXPECT_EQ(read(R"({"created_by":"JOB"})").created_by, ResourceCreatorEnum::JOB);
}

TEST(ResourceInfoJson, SizeMustBeExactWhenNumeric) {
    // A numeric size must be a whole number that fits in an unsigned 64-bit value, even when
    // written as a double. A string or null leaves size at 0 without an error. -1, 0.5, -2.0 and a
    // value one above the maximum accepted on the next line throw not_exact.
    EXPECT_EQ(read(R"({"size":1048576.0})").size, 1048576u);
    EXPECT_EQ(read(R"({"size":18446744073709551615})").size, 18446744073709551615u);
    EXPECT_EQ(read(R"({"size":"1048576"})").size, 0u);
    EXPECT_EQ(read(R"({"size":null})").size, 0u);
    for (const char* bad : {"-1", "0.5", "-2.0", "18446744073709551616.0"}) {
        EXPECT_EQ(thrownJsonError([&] { (void)read(std::string(R"({"size":)") + bad + "}"); }),
                  boost::json::error::not_exact)
            << bad;
    }
}

TEST(ResourceInfoJson, HeaderNullMeansNoneButAnEmptyObjectIsOne) {
    const auto none = read(R"({"header":null})");
    EXPECT_FALSE(none.header);
    // A record without a header is still written with the header key, holding null.
    EXPECT_TRUE(boost::json::value_from(none).at("header").is_null());
    EXPECT_TRUE(read(R"({"header":{}})").header);
    // Any non-null value, even 0, counts as a header.
    EXPECT_TRUE(read(R"({"header":0})").header);
}

TEST(ResourceInfoJson, ValuesOutsideTheTablesAreWrittenAsDefaults) {
    ResourceInfo info;
    // 9 lies outside each enumeration's table, and the writer falls back to each default text
    // instead of failing.
    info.type = static_cast<ResourceTypeEnum>(9);
    info.sub_type = static_cast<ResourceSubTypeEnum>(9);
    info.created_by = static_cast<ResourceCreatorEnum>(9);
    const auto written = boost::json::value_from(info);
    EXPECT_EQ(written.at("type"), "UNDEFINED");
    EXPECT_EQ(written.at("sub_type"), "DEFAULT");
    EXPECT_EQ(written.at("created_by"), "CLIENT");
}

TEST(ResourceInfoJson, TextsEndAtTheirFirstNul) {
    // The escaped NUL cuts the name to "a". A job_id given as a number reads as an empty string
    // without throwing.
    EXPECT_EQ(read(R"({"name":"a\u0000b","job_id":5})").name, "a");
    EXPECT_EQ(read(R"({"job_id":5})").job_id, "");
}
