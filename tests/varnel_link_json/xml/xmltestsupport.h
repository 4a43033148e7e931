/*
 * Header-only helpers for the file tests. makeDcDataset pairs the given columns and tracks with
 * fixed job information, so only the job id varies between datasets. writeDataset and readDataset
 * call XmlSerializer and DataSet::buildFromXmlElement directly, without the exporter's envelope or
 * an information block. ScratchFolder names each folder by process id and a counter shared by all
 * instances.
 */
#pragma once
// Builders shared by the file tests: job information, DC datasets, writing and reading dataset elements
// and a scratch folder.

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace xml_test {

// Every dataset gets the same finished job with two meta entries and a default error object; only
// the id differs.
inline JobInfo makeJobInfo(const std::string& id) {
    return JobInfo(id, JobStatusEnum::FINISHED, JobStatusDetailEnum::RUN_TO_COMPLETION, "2026-01-02T03:04:05",
                   "2026-01-02T03:04:06", "2026-01-02T03:05:00", {{"sample", "cell 7"}, {"operator", "ab"}},
                   ErrorObject(), "cv", nullptr, {}, JobOptions{});
}

// One track per column. Track lengths are not checked here, so ragged datasets can be built for
// the refusal tests.
inline std::shared_ptr<DcDataset> makeDcDataset(std::vector<ColumnHeader> columns,
                                                std::vector<std::vector<double>> tracks,
                                                const std::string& id = "job-1") {
    return std::make_shared<DcDataset>(LiveDataHeader("cyclic voltammetry", "CV", std::move(columns)),
                                       makeJobInfo(id), std::move(tracks));
}

inline std::vector<ColumnHeader> threeColumns() {
    // The last two columns share one URN.
    return {{"time", "s", "urn:time"}, {"voltage", "V", "MAIN:1:POT"}, {"current", "A", "MAIN:1:POT"}};
}

// Writes the dataset into its own document and prints it.
inline std::string writeDataset(const DataSet& dataset,
                                std::uint64_t sectionLimit = VXml::XmlSerializer::DEFAULT_CSV_SECTION_LIMIT) {
    // Whitespace is preserved in text content, so table text keeps its line breaks.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    VXml::XmlSerializer serializer;
    serializer.document = &document;
    // Passes a limit other than the default through to the serializer.
    serializer.csv_section_limit = sectionLimit;
    dataset.acceptSerializer(serializer);
    // A missing element counts as a failure and gives an empty string.
    EXPECT_NE(serializer.result, nullptr);
    if (serializer.result == nullptr)
        return {};
    // The serializer does not attach its result, so it is placed in the document here, before
    // printing.
    document.InsertEndChild(serializer.result);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

// Exactly one of the dataset and the error is set, as readDataset checks; dc() and eis() give null
// when the dataset is of the other kind.
struct ReadResult {
    std::shared_ptr<DataSet> dataset;
    std::optional<ErrorObject> error;
    std::shared_ptr<DcDataset> dc() const { return std::dynamic_pointer_cast<DcDataset>(dataset); }
    std::shared_ptr<EisDataset> eis() const { return std::dynamic_pointer_cast<EisDataset>(dataset); }
};

inline ReadResult readDataset(const std::string& xml, std::uint64_t fileVersion = 4) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    EXPECT_EQ(document.Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
    VXml::DeserializationContext context;
    // The file version selects which version's readers the dataset uses; 4 is the default.
    context.file_version = fileVersion;
    ReadResult result;
    result.dataset = DataSet::buildFromXmlElement(document.RootElement(), context);
    result.error = context.error;
    // A null dataset must come with an error, and a built dataset must come without one.
    EXPECT_EQ(result.dataset == nullptr, result.error.has_value());
    return result;
}

// Doubles equal by value, NaN equal to NaN.
inline void expectSameTracks(const std::vector<std::vector<double>>& actual,
                             const std::vector<std::vector<double>>& expected) {
    // A failed ASSERT here returns from this helper alone; the calling test continues.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < actual.size(); ++c) {
        ASSERT_EQ(actual[c].size(), expected[c].size()) << "track " << c;
        for (std::size_t r = 0; r < actual[c].size(); ++r) {
            // NaN never compares equal, so a NaN in the expected track only needs a NaN in the
            // actual one.
            if (std::isnan(expected[c][r]))
                EXPECT_TRUE(std::isnan(actual[c][r])) << "track " << c << " row " << r;
            else
                EXPECT_EQ(actual[c][r], expected[c][r]) << "track " << c << " row " << r;
        }
    }
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        // The static counter is shared by all instances, and the process id keeps concurrent test
        // processes apart.
        static std::atomic<int> counter{0};
        path = std::filesystem::temp_directory_path() /
               ("varnel-xml-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Clears whatever an earlier run with the same process id left behind.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

inline std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line endings untranslated; a file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    // Truncates an existing file; the parent folder must already exist.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

} // namespace xml_test
