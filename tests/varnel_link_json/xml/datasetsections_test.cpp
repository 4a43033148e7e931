/*
 * Tests how a list of dataset sections is read from XML and how the row counts of sections are
 * added up. readSections wraps hand-written section elements in a <sections> root, parses them
 * with tinyxml2 and passes the root to datasetInfoVectorFromSection with a fresh deserialization
 * context. It returns both the infos that were read and any error the context collected. section
 * builds one section element from a caller's length, start time and type, so each case varies only
 * those attributes.
 */
#include "varnel_link_json/jobs/common/dataset_xml.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Pairs the infos the reader returned with the error it left in the context, so a test can check
// that a failure gives both an empty list and an error.
struct Sections {
    std::vector<DatasetInfo> infos;
    std::optional<ErrorObject> error;
};

// The parse result is only checked as an expectation. The context is new for each call, so an
// error never carries over from one read to the next.
Sections readSections(const std::string& inner) {
    tinyxml2::XMLDocument document;
    const std::string xml = "<sections>" + inner + "</sections>";
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    VXml::DeserializationContext context;
    Sections result;
    result.infos = datasetInfoVectorFromSection(document.RootElement(), context);
    result.error = context.error;
    return result;
}

// The job-info always holds job id "j", which the tests compare against each info that is read.
// The type defaults to DC.
std::string section(const std::string& length, const std::string& timeStart, const std::string& type = "DC") {
    return "<section type=\"" + type + "\" job-type-short=\"CV\" job-type=\"cv\" length=\"" + length +
           "\" time-start=\"" + timeStart + "\"><job-info><job-id>j</job-id></job-info></section>";
}

} // namespace

// Lengths are read from their leading digits, so "12abc" gives 12, and the full uint64 maximum is
// kept. One above that maximum, an empty text, a sign or a leading space is refused. Start times
// accept a trailing unit ("1.5s" gives 1.5) and -INF. They refuse an empty text, a leading space,
// a plus sign and 1e999, which is out of double range.
TEST(DatasetSections, LengthAndTimeStartTexts) {
    struct Case {
        const char* length;
        const char* timeStart;
        bool ok;
        std::uint64_t rows;
        double time;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"12abc", "1.5s", true, 12, 1.5},
        {"18446744073709551615", "-INF", true, std::numeric_limits<std::uint64_t>::max(), -inf},
        {"0", "0.10000000000000001", true, 0, 0.1},
        {"18446744073709551616", "0", false, 0, 0},
        {"", "0", false, 0, 0},
        {"-1", "0", false, 0, 0},
        {"+1", "0", false, 0, 0},
        {" 1", "0", false, 0, 0},
        {"1", "", false, 0, 0},
        {"1", " 1", false, 0, 0},
        {"1", "+1", false, 0, 0},
        {"1", "1e999", false, 0, 0},
    };
    for (const Case& c : cases) {
        const Sections read = readSections(section(c.length, c.timeStart));
        // A refused pair must leave an error and no infos, and the failure message shows which
        // pair it was.
        EXPECT_EQ(read.error.has_value(), !c.ok) << c.length << " / " << c.timeStart;
        if (!c.ok) {
            EXPECT_TRUE(read.infos.empty());
            EXPECT_EQ(read.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
            continue;
        }
        ASSERT_EQ(read.infos.size(), 1u);
        EXPECT_EQ(read.infos[0].num_rows, c.rows);
        // This comparison is exact, so "0.10000000000000001" must read as the same double as 0.1.
        EXPECT_EQ(read.infos[0].first_time_value, c.time);
        EXPECT_EQ(read.infos[0].jobInfo.job_id, "j");
    }
    // NaN is checked on its own because NaN never compares equal, so it cannot be a row of the
    // table above.
    const Sections nan = readSections(section("1", "nan"));
    ASSERT_EQ(nan.infos.size(), 1u);
    EXPECT_TRUE(std::isnan(nan.infos[0].first_time_value));
}

// "AC" maps to AC, while "dc" and the unknown "XYZ" both fall back to DC. The <other/> child is
// skipped without an error. An empty <sections> gives an empty list and no error.
TEST(DatasetSections, TypesAndRequiredParts) {
    const Sections types = readSections(section("1", "0", "AC") + section("1", "0", "dc") +
                                        section("1", "0", "XYZ") + "<other/>");
    ASSERT_EQ(types.infos.size(), 3u);
    EXPECT_FALSE(types.error);
    EXPECT_EQ(types.infos[0].type, DatasetType::AC);
    EXPECT_EQ(types.infos[1].type, DatasetType::DC);
    EXPECT_EQ(types.infos[2].type, DatasetType::DC);

    EXPECT_TRUE(readSections("").infos.empty());
    EXPECT_FALSE(readSections("").error);

    // Each broken section lacks one required part: the type, the job-type, the time-start, or the
    // job-info child. An empty job-type-short is allowed.
    const std::string broken[] = {
        R"(<section job-type-short="" job-type="" length="1" time-start="0"><job-info/></section>)",
        R"(<section type="DC" job-type-short="" length="1" time-start="0"><job-info/></section>)",
        R"(<section type="DC" job-type-short="" job-type="" length="1"><job-info/></section>)",
        R"(<section type="DC" job-type-short="" job-type="" length="1" time-start="0"/>)",
    };
    for (const std::string& bad : broken) {
        // One bad section among good ones empties the whole list.
        const Sections read = readSections(section("1", "0") + bad + section("2", "0"));
        EXPECT_TRUE(read.infos.empty()) << bad;
        ASSERT_TRUE(read.error) << bad;
        EXPECT_EQ(read.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
}

// summarizeSections adds up num_rows over all sections and takes the job info from the first
// section. (max − 5) + 5 comes to exactly the uint64 maximum, and that total is accepted.
TEST(DatasetSections, RowTotalsThatOverflowAreRefused) {
    std::vector<DatasetInfo> sections(3);
    sections[0].num_rows = std::numeric_limits<std::uint64_t>::max() - 5;
    sections[1].num_rows = 5;
    sections[0].jobInfo.job_id = "first";
    VXml::DeserializationContext context;
    const auto fits = summarizeSections(sections, context);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->rows, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(fits->jobInfo.job_id, "first");
    // With one more row the total passes the maximum by one, so the sum is refused and the shared
    // context now carries the error.
    sections[2].num_rows = 1;
    EXPECT_FALSE(summarizeSections(sections, context));
    ASSERT_TRUE(context.error);
    EXPECT_EQ(context.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}
