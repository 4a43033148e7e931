/*
 * Tests the JSON conversion of JobOptions. The writer emits only the flags that are true, and the
 * reader takes only a JSON true as true. Options that are written and then read back equal the
 * original.
 */
#include "json_common/jobs/joboptions_json.h"

#include "varnel_json_common/json_test_util.h"

#include <gtest/gtest.h>

TEST(JobOptionsJson, OnlyTrueFlagsAreWritten) {
    EXPECT_EQ(boost::json::value_from(JobOptions{}), json("{}"));
    EXPECT_EQ(boost::json::value_from(JobOptions{false, true}), json(R"({"discard_result_data":true})"));
    const auto both = boost::json::value_from(JobOptions{true, true});
    // With both flags set, bypass_queue is written before discard_result_data.
    EXPECT_EQ(keysOf(both.as_object()), (std::vector<std::string>{"bypass_queue", "discard_result_data"}));
}

TEST(JobOptionsJson, OnlyJsonTrueReadsAsTrue) {
    const auto read = [](const char* text) {
        return boost::json::value_to<JobOptions>(json(text));
    };
    EXPECT_EQ(read(R"({"bypass_queue":true})"), (JobOptions{true, false}));
    // A number 1 or the text "true" does not count as true, so both flags read as false.
    EXPECT_EQ(read(R"({"bypass_queue":1,"discard_result_data":"true"})"), JobOptions{});
    EXPECT_EQ(read(R"({"discard_result_data":true,"other":true})"), (JobOptions{false, true}));
    // Input that is not an object reads as the default, all-false options.
    EXPECT_EQ(read("[true,true]"), JobOptions{});
    for (const JobOptions options : {JobOptions{}, JobOptions{true, false}, JobOptions{true, true}}) {
        EXPECT_EQ(jobOptionsFromJson(boost::json::value_from(options).as_object()), options);
    }
}
