/*
 * Tests VrbImporter against snapshots built with VrbFileWriter. Each test builds a writer or edits
 * its metadata, header or payload, serialises it with bytes() and imports the result. The
 * importBoth helper imports from memory and also from a temporary file, so both entry points must
 * agree on every input. The cases cover DC and EIS datasets, the protocol version check and the
 * payload layouts it selects, malformed JSON and counts, truncation at each field boundary, typed
 * imports, file errors and the metadata-only summary from readFileInfo. Results are compared by
 * error code through codeOf, which maps success to NONE.
 */
#include "varnel_link_json/vrb/vrbimporter.h"

#include "support/vrbfilewriter.h"
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <boost/json/array.hpp>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;
using vrb_file::VrbFileWriter;
using Track = std::vector<double>;

// A scratch directory for one test. Its name is built from the process id and the running test's
// name, so separate processes and separate tests do not share a directory. It is deleted with all
// its contents when the object is destroyed.
class TempDir {
public:
    TempDir() {
        // The name reads current_test_info(), so a TempDir may only be constructed while a test is
        // running.
        path = fs::temp_directory_path() / ("vrb-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path, ec);
    }
    fs::path file(const std::string& name, const std::string& content) const {
        const fs::path target = path / name;
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is returned, so the file is complete by the time a test reads it.
        std::ofstream(target, std::ios::binary) << content;
        return target;
    }
    fs::path path;
};

// Both entries a user's file goes through must agree.
std::expected<std::shared_ptr<DataSet>, ErrorObject> importBoth(const VrbImporter& importer,
                                                                const std::string& bytes) {
    // An empty input skips the file path. An empty file gives FILE_IS_EMPTY (see FileErrors),
    // which would not match the error from memory.
    auto fromMemory = importer.importFromMemory(bytes);
    if (!bytes.empty()) {
        TempDir dir;
        auto fromFile = importer.importFromFile(dir.file("snapshot.vrb", bytes));
        // Success or failure must agree. On failure the whole ErrorObject must be equal, not only
        // its code.
        EXPECT_EQ(fromMemory.has_value(), fromFile.has_value());
        if (!fromMemory && !fromFile) {
            EXPECT_EQ(fromMemory.error(), fromFile.error());
        }
    }
    return fromMemory;
}

// Collapses a result to one code, NONE on success, so a table of cases can compare a single value
// whether the import worked or not.
ErrorCodeEnum codeOf(const std::expected<std::shared_ptr<DataSet>, ErrorObject>& result) {
    return result ? ErrorCodeEnum::NONE : result.error().getErrorCodeEnum();
}

// Lists only the dimension names of the columns, in order, so column layouts can be compared as
// plain strings.
std::vector<std::string> dimensions(const std::vector<ColumnHeader>& columns) {
    std::vector<std::string> names;
    for (const ColumnHeader& column : columns)
        names.push_back(column.getDimension());
    return names;
}

// Consecutive values starting at `from`; for example, counting(3, 4.0) gives {4, 5, 6}.
Track counting(std::size_t n, double from) {
    Track values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = from + static_cast<double>(i);
    return values;
}

TEST(VrbImporter, DcSnapshotGivesItsColumnsHeaderAndJobInformation) {
    const auto imported = importBoth(VrbImporter(), vrb_file::dcSnapshot().bytes());
    ASSERT_TRUE(imported.has_value()) << imported.error().getMessageFormatted();
    // A null result means the import built some dataset type other than DcDataset.
    const auto dc = std::dynamic_pointer_cast<DcDataset>(*imported);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->getTracks(), vrb_file::dcColumns()); // -0.0 and 1e-300 included, bit for bit
    // Equality treats -0.0 and 0.0 as equal, so the sign bit of this sample is checked on its own.
    EXPECT_TRUE(std::signbit(dc->getTracks()[2][2]));
    EXPECT_EQ(dc->getRowCount(), vrb_file::DC_ROWS);
    EXPECT_EQ(dc->getHeader().getMeasurementTypeShort(), "CV");
    EXPECT_EQ(dimensions(dc->getHeader().getColumns()),
              (std::vector<std::string>{"time", "potential", "current"}));
    EXPECT_EQ(dc->getHeader().getColumns()[1].unit, "V");
    // The job information comes from the header's job_info object, including the free-form
    // job_meta map.
    const JobInfo& info = dc->getJobInfo();
    EXPECT_EQ(info.job_id, "job-cv");
    EXPECT_EQ(info.status, JobStatusEnum::FINISHED);
    EXPECT_EQ(info.job_meta.at("sample"), "A7");
}

TEST(VrbImporter, EisSnapshotGivesEveryGroupAndTheWaveTable) {
    // The same EIS snapshot declared with version 12, 10 or 0 must import to the same dataset.
    for (const std::uint64_t version : {12u, 10u, 0u}) {
        SCOPED_TRACE(version);
        const auto imported = importBoth(VrbImporter(), vrb_file::eisSnapshot(version).bytes());
        ASSERT_TRUE(imported.has_value()) << imported.error().getMessageFormatted();
        const auto eis = std::dynamic_pointer_cast<EisDataset>(*imported);
        ASSERT_NE(eis, nullptr);
        ASSERT_EQ(eis->getRowCount(), vrb_file::EIS_ROWS);
        EXPECT_EQ(dimensions(eis->getHeader().columns),
                  (std::vector<std::string>{"frequency", "wave_id", "wave_size"}));
        // The meta column holds the frequencies. The tracks after it hold consecutive runs of
        // three: 1, 4, 7, 10 and 13 start the two impedance tracks, the path, the async path and
        // the potentiostat. A shifted or swapped read would show up as a wrong start value.
        EXPECT_EQ(eis->getMetaColumn(0), (Track{1000.0, 100.0, 10.0}));
        EXPECT_EQ(eis->getImpedancesMetaData(0, 0), counting(3, 1.0));
        EXPECT_EQ(eis->getImpedancesMetaData(0, 1), counting(3, 4.0));
        EXPECT_EQ(eis->getPathMetaData(0, 0), counting(3, 7.0));
        EXPECT_EQ(eis->getAsyncPathData(0, 0), counting(3, 10.0));
        EXPECT_EQ(eis->getPotentiostatsMetaData(0, 0), counting(3, 13.0));
        // Path 0 has two waves of different lengths, two and three, so the wave boundaries are
        // checked as well as the values.
        EXPECT_EQ(eis->getPathWaves(0), (EisDataset::TrackWave{{100.0, 101.0}, {102.0, 103.0, 104.0}}));
        EXPECT_EQ(eis->getHeader().impedances.at(0).impedance_name, "Z");
        EXPECT_EQ(eis->getHeader().paths.at(0).polynomial.coefficients, (std::vector<double>{0.5, 2.0}));
        EXPECT_EQ(eis->getJobInfo().job_id, "job-eis");
    }
}

TEST(VrbImporter, RowCountMayBeLeftToThePayloadWhenNoWavesCanFollow) {
    VrbFileWriter file = vrb_file::eisSnapshot();
    // With number_of_rows removed, the row count has to come from the payload itself.
    file.header().erase("number_of_rows");
    // Without wave columns nothing follows the columns, so the row count follows from the length.
    json::object& header = file.header()["job_data_header"].as_object();
    // Only frequency stays in meta, dropping wave_id and wave_size, and paths is emptied, so no
    // wave data can follow the columns.
    header["meta"] = vrb_file::columnList({"frequency"}, {"Hz"});
    header["paths"] = json::array();
    // Ten doubles across the five columns listed give 10 / 5 = 2 rows, which is the count checked
    // below.
    file.payload = vrb_file::littleEndianDoubles(counting(5 * 2, 1.0)); // meta, |Z|, phase, async, pot
    const auto imported = importBoth(VrbImporter(), file.bytes());
    ASSERT_TRUE(imported.has_value()) << imported.error().getMessageFormatted();
    EXPECT_EQ((*imported)->getRowCount(), 2u);
}

// The declared version picks the payload layout; a newer one is refused unless the check is off, and a
// payload that does not fit the layout it is read with is refused either way.
TEST(VrbImporter, ProtocolVersionChecksAndLayouts) {
    // One import per row of the table. wavesPerPath tells which layout was read, and it is only
    // looked at when the import succeeds.
    struct Case {
        const char* name;
        std::function<VrbFileWriter()> make;
        bool ignoreMismatch;
        ErrorCodeEnum expected;
        std::size_t wavesPerPath; // when imported
    };
    // Both editors take the writer by value, so each case edits its own fresh copy.
    const auto withoutWorkstationInfo = [](VrbFileWriter file) {
        file.metadata.erase("workstation_info");
        return file;
    };
    const auto withoutVersion = [](VrbFileWriter file) {
        file.metadata["workstation_info"].as_object().erase("protocol_version");
        return file;
    };
    // Builds the one-wave-per-row layout with the given declared version. Imported, path 0 shows 3
    // waves, where the wave table snapshot has 2.
    const auto oneWavePerRow = [](std::uint64_t version) {
        return vrb_file::eisSnapshotOneWavePerRow(version, 2);
    };
    // Versions up to 12 import. Version 13 is refused unless the check is off. A missing version
    // is refused as invalid unless the check is off, in which case the library's own layout is
    // used. The one-wave-per-row layout imports when declared 9 or 1. It is refused when declared
    // 11, declared 13 or undeclared, even with the check off. A wave table declared 9 is also
    // refused, so bytes that do not fit the layout chosen by the version fail as invalid content.
    const std::vector<Case> cases{
        {"equal version", [] { return vrb_file::eisSnapshot(12); }, false, ErrorCodeEnum::NONE, 2},
        {"older version", [] { return vrb_file::eisSnapshot(11); }, false, ErrorCodeEnum::NONE, 2},
        {"newer version", [] { return vrb_file::eisSnapshot(13); }, false,
         ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, 0},
        {"newer version, check off", [] { return vrb_file::eisSnapshot(13); }, true, ErrorCodeEnum::NONE, 2},
        {"newer DC version", [] { return vrb_file::dcSnapshot(13); }, false,
         ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH, 0},
        {"no workstation_info", [&] { return withoutWorkstationInfo(vrb_file::eisSnapshot()); }, false,
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
        {"no protocol_version", [&] { return withoutVersion(vrb_file::eisSnapshot()); }, false,
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
        {"no workstation_info, check off: the library's layout",
         [&] { return withoutWorkstationInfo(vrb_file::eisSnapshot()); }, true, ErrorCodeEnum::NONE, 2},
        {"one wave per row, version 9", [&] { return oneWavePerRow(9); }, false, ErrorCodeEnum::NONE, 3},
        {"one wave per row, version 1", [&] { return oneWavePerRow(1); }, false, ErrorCodeEnum::NONE, 3},
        {"one wave per row declared 11", [&] { return oneWavePerRow(11); }, false,
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
        {"one wave per row declared 13, check off", [&] { return oneWavePerRow(13); }, true,
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
        {"one wave per row without version, check off", [&] { return withoutVersion(oneWavePerRow(9)); },
         true, ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
        {"wave table declared 9", [] { return vrb_file::eisSnapshot(9); }, false,
         ErrorCodeEnum::RESOURCE_CONTENT_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh importer with its own check setting, and c.make() builds a fresh
        // snapshot.
        const auto imported = importBoth(VrbImporter(c.ignoreMismatch), c.make().bytes());
        ASSERT_EQ(codeOf(imported), c.expected);
        if (imported) {
            const auto eis = std::dynamic_pointer_cast<EisDataset>(*imported);
            ASSERT_NE(eis, nullptr);
            // Every layout must give the same rows. Only the number of waves per path tells the
            // two layouts apart.
            EXPECT_EQ(eis->getRowCount(), vrb_file::EIS_ROWS);
            EXPECT_EQ(eis->getPathWaves(0).size(), c.wavesPerPath);
        }
    }
}

// The flag is taken into account at each import, not only at construction. The same importer
// refuses a version-13 DC snapshot, then accepts it after the setter.
TEST(VrbImporter, SettingCanBeChangedAfterConstruction) {
    VrbImporter importer;
    EXPECT_FALSE(importer.getIgnoreProtocolVersionMismatch());
    const std::string newer = vrb_file::dcSnapshot(13).bytes();
    EXPECT_EQ(codeOf(importer.importFromMemory(newer)), ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH);
    importer.setIgnoreProtocolVersionMismatch(true);
    EXPECT_TRUE(importer.getIgnoreProtocolVersionMismatch());
    EXPECT_EQ(codeOf(importer.importFromMemory(newer)), ErrorCodeEnum::NONE);
}

// Every malformed variant is an error value: no exception, no crash, no allocation sized by the file.
TEST(VrbImporter, MalformedContentGivesErrorValues) {
    using Edit = std::function<void(VrbFileWriter&)>;
    // Each factory returns an Edit that captures its arguments by value. The case table can then
    // store the edits and apply them later to a fresh snapshot.
    const auto text = [](std::string metadata) -> Edit {
        return [metadata](VrbFileWriter& file) {
            // Lets a case put arbitrary text, including text that is not JSON, where the metadata
            // goes, as the MALFORMED cases need.
            file.metadataText = metadata;
        };
    };
    const auto set = [](std::string key, json::value value) -> Edit {
        return [key, value](VrbFileWriter& file) {
            file.metadata[key] = value;
        };
    };
    const auto setHeader = [](std::string key, json::value value) -> Edit {
        return [key, value](VrbFileWriter& file) {
            file.header()[key] = value;
        };
    };
    // Edits protocol_version in place. This assumes the snapshot's workstation_info is an object,
    // which as_object() requires.
    const auto setVersion = [](json::value value) -> Edit {
        return [value](VrbFileWriter& file) {
            file.metadata["workstation_info"].as_object()["protocol_version"] = value;
        };
    };
    const auto setDataHeader = [](std::string key, json::value value) -> Edit {
        return [key, value](VrbFileWriter& file) {
            file.header()["job_data_header"].as_object()[key] = value;
        };
    };
    struct Case {
        const char* name;
        bool eis;
        Edit edit;
        ErrorCodeEnum expected;
        // Used with the check off in place of expected. Left empty, the same code applies both
        // ways.
        std::optional<ErrorCodeEnum> withCheckOff{}; // when it differs
    };
    // Short names for the two codes most cases expect.
    constexpr auto INVALID = ErrorCodeEnum::RESOURCE_CONTENT_INVALID;
    constexpr auto MALFORMED = ErrorCodeEnum::JSON_MALFORMED;
    // Thirty-three nested arrays inside the outer object take the depth past 32.
    std::string deep = std::string(33, '[') + std::string(33, ']');
    // JSON syntax errors give MALFORMED, including an empty text, and a top level that is not an
    // object gives JSON_OBJECT_EXPECTED. A missing or non-object header or job_data_header is also
    // MALFORMED. Bad counts, types, sub_types and payload shapes give INVALID. Only the cases with
    // a wrongly typed workstation_info or protocol_version import once the check is off.
    const std::vector<Case> cases{
        {"metadata not JSON", false, text("{\"sub_type\": "), MALFORMED},
        {"trailing comma", false, text("{\"a\": 1,}"), MALFORMED},
        {"comment", false, text("{/* c */}"), MALFORMED},
        {"NaN literal", false, text("{\"size\": NaN}"), MALFORMED},
        {"invalid UTF-8", false, text("{\"name\": \"\xC3\x28\"}"), MALFORMED},
        {"nesting deeper than 32", false, text("{\"x\": " + deep + "}"), MALFORMED},
        {"empty metadata", false, text(""), MALFORMED},
        {"metadata an array", false, text("[]"), ErrorCodeEnum::JSON_OBJECT_EXPECTED},
        {"metadata a string", false, text("\"DATASET_DC\""), ErrorCodeEnum::JSON_OBJECT_EXPECTED},
        {"size too small", false, set("size", 8), INVALID},
        {"size too large", false, set("size", 1u << 30), INVALID},
        {"size too large, version too", false,
         [](VrbFileWriter& file) {
             // A wrong size is paired with version 13. INVALID is expected with the check both on
             // and off, so the size error is reported instead of a version mismatch.
             file.metadata["size"] = 1;
             file.metadata["workstation_info"].as_object()["protocol_version"] = 13;
         },
         INVALID},
        {"size negative", false, set("size", -96), INVALID},
        {"size fractional", false, set("size", 96.5), INVALID},
        {"size beyond 2^64", false, set("size", 1e30), INVALID},
        {"protocol_version negative", false, setVersion(-1), INVALID},
        {"protocol_version fractional", false, setVersion(11.5), INVALID},
        {"workstation_info not an object", false, set("workstation_info", 12), INVALID, ErrorCodeEnum::NONE},
        {"protocol_version a string", false, setVersion("12"), INVALID, ErrorCodeEnum::NONE},
        {"header missing", false, [](VrbFileWriter& file) { file.metadata.erase("header"); }, MALFORMED},
        {"header an array", false, set("header", json::array{}), MALFORMED},
        {"job_data_header missing", false, [](VrbFileWriter& file) { file.header().erase("job_data_header"); },
         MALFORMED},
        {"job_data_header a string", false, setHeader("job_data_header", "CV"), MALFORMED},
        {"sub_type missing", false, [](VrbFileWriter& file) { file.metadata.erase("sub_type"); }, INVALID},
        {"sub_type a number", false, set("sub_type", 1), INVALID},
        {"sub_type lower case", false, set("sub_type", "dataset_dc"), INVALID},
        {"sub_type of another resource", false, set("sub_type", "WAVE"), INVALID},
        {"job_meta value not a string", false, setHeader("job_info", json::object{{"job_id", "j"}, {"job_meta", json::object{{"k", 1}}}}),
         INVALID},
        {"DC column entry not a string", false,
         setDataHeader("columns", json::object{{"dimensions", json::array{1, 2, 3}}, {"units", json::array{"", "", ""}},
                                               {"urns", json::array{"", "", ""}}}),
         INVALID},
        {"DC payload not whole rows", false, [](VrbFileWriter& file) { file.payload.resize(file.payload.size() - 8); },
         INVALID},
        {"DC payload not whole values", false, [](VrbFileWriter& file) { file.payload.push_back('\x01'); }, INVALID},
        {"DC rows with no columns", false,
         setDataHeader("columns", vrb_file::columnList({}, {})), INVALID},
        {"number_of_rows beyond the payload", true, setHeader("number_of_rows", std::uint64_t{1} << 62), INVALID},
        {"number_of_rows 2^64-1", true, setHeader("number_of_rows", ~std::uint64_t{0}), INVALID},
        {"number_of_rows one too many", true, setHeader("number_of_rows", vrb_file::EIS_ROWS + 1), INVALID},
        {"number_of_rows negative", true, setHeader("number_of_rows", -3), INVALID},
        {"number_of_rows fractional", true, setHeader("number_of_rows", 2.5), INVALID},
        {"EIS impedance not an object", true, setDataHeader("impedances", json::array{json::array{1}}), INVALID},
        {"EIS polynomial not numbers", true,
         setDataHeader("potentiostats",
                       json::array{json::object{{"uri", "P"}, {"polynomial", json::array{"x"}}, {"dimensions", json::array{"bias"}},
                                                {"units", json::array{"V"}}, {"urns", json::array{""}}}}),
         INVALID},
        {"EIS header missing a group: no columns for the rows", true, [](VrbFileWriter& file) {
             // Erasing the paths group leaves the payload's path values with no columns in the
             // header.
             file.header()["job_data_header"].as_object().erase("paths");
         },
         INVALID},
        {"EIS wave id not finite", true,
         [](VrbFileWriter& file) {
             // The payload holds 8-byte doubles column by column. The three frequencies come
             // first, so offset 3 * 8 is the first wave id, which is replaced here by a NaN.
             const std::string nan = vrb_file::littleEndianDoubles({std::numeric_limits<double>::quiet_NaN()});
             file.payload.replace(3 * 8, 8, nan); // first wave id
         },
         INVALID},
        {"EIS wave size beyond the payload", true,
         [](VrbFileWriter& file) { file.payload.replace(6 * 8, 8, vrb_file::littleEndianDoubles({1e18})); }, INVALID},
        {"EIS wave values missing", true, [](VrbFileWriter& file) { file.payload.resize(file.payload.size() - 8); },
         INVALID},
        {"EIS extra values", true, [](VrbFileWriter& file) { file.appendValues({1.0}); }, INVALID},
    };
    // Each case edits a fresh snapshot, which is then imported twice, with the version check on
    // and then off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrbFileWriter file = c.eis ? vrb_file::eisSnapshot() : vrb_file::dcSnapshot();
        c.edit(file);
        for (const bool ignore : {false, true}) {
            // With the check off, withCheckOff is used when it is set; otherwise the same code as
            // with the check on.
            const ErrorCodeEnum expected = ignore ? c.withCheckOff.value_or(c.expected) : c.expected;
            // Streaming the flag names the failing pass. importBoth also demands the same error
            // from the file path.
            EXPECT_EQ(codeOf(importBoth(VrbImporter(ignore), file.bytes())), expected) << ignore;
        }
    }
}

// None of these inputs contains the separator: empty, "{}" alone, and 65537 spaces, one byte past
// the 65536 the summary reads. Both the import and the summary must report invalid content.
TEST(VrbImporter, SeparatorIsRequired) {
    const VrbImporter importer;
    for (const std::string& data : {std::string(), std::string("{}"), std::string(65537, ' ')}) {
        EXPECT_EQ(codeOf(importer.importFromMemory(data)), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        ASSERT_FALSE(importer.readFileInfoFromMemory(data).has_value());
        EXPECT_EQ(importer.readFileInfoFromMemory(data).error().getErrorCodeEnum(),
                  ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
    // "{}" alone: the protocol version is missing first; without the check, the header is.
    const std::string bare("{}\0", 3);
    EXPECT_EQ(codeOf(VrbImporter(false).importFromMemory(bare)), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(codeOf(VrbImporter(true).importFromMemory(bare)), ErrorCodeEnum::JSON_MALFORMED);
}

// A snapshot cut short anywhere (at a field boundary or inside a value) never imports.
TEST(VrbImporter, TruncationAtEveryFieldBoundaryFails) {
    // One snapshot to cut. sizeDeclared records whether its metadata states the payload size.
    struct Case {
        const char* name;
        VrbFileWriter file;
        bool sizeDeclared;
    };
    std::vector<Case> cases;
    // Without a declared size, only the wave table layout tells every cut: the row count of a DC payload
    // and the wave length of the one-wave-per-row layout follow from the payload's length.
    for (const bool declare : {true, false}) {
        VrbFileWriter dc = vrb_file::dcSnapshot();
        VrbFileWriter eis = vrb_file::eisSnapshot();
        VrbFileWriter perRow = vrb_file::eisSnapshotOneWavePerRow(9, 2);
        if (declare) {
            dc.declareSize();
            eis.declareSize();
            perRow.declareSize();
            cases.push_back({"EIS one wave per row", perRow, declare});
        }
        cases.push_back({"DC", dc, declare});
        cases.push_back({"EIS wave table", eis, declare});
    }
    const VrbImporter importer;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.sizeDeclared ? " with size" : " without size"));
        const std::string whole = c.file.bytes();
        // The whole file must import first; otherwise the failures of the cuts would prove
        // nothing.
        ASSERT_TRUE(importer.importFromMemory(whole).has_value());
        std::vector<std::size_t> cuts;
        // For each field boundary, the cut one byte before it and the cut exactly at it are both
        // tried. A cut at the very end would be the whole file, so it is skipped.
        for (const std::size_t end : c.file.fieldBoundaries()) {
            cuts.push_back(end - 1);
            if (end < whole.size())
                cuts.push_back(end);
        }
        // As used here, boundary 1 is where the payload starts, which is needed to count whole DC
        // rows.
        const std::size_t payloadStart = c.file.fieldBoundaries()[1];
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE(cut);
            // Without a declared size a DC payload cut at a whole row count is a smaller dataset: the
            // layout cannot tell.
            const bool wholeDcRows = std::string_view(c.name) == "DC" && !c.sizeDeclared &&
                                     cut >= payloadStart && (cut - payloadStart) % 24 == 0;
            const auto imported = importer.importFromMemory(std::string_view(whole).substr(0, cut));
            if (wholeDcRows) {
                ASSERT_TRUE(imported.has_value());
                EXPECT_EQ((*imported)->getRowCount(), (cut - payloadStart) / 24);
                continue;
            }
            // Every other cut, in the metadata or the payload, must be refused as invalid content.
            ASSERT_FALSE(imported.has_value());
            EXPECT_EQ(imported.error().getErrorCodeEnum(), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
        }
    }
}

// A size that is not a number, such as the string "1", is not checked. A numeric size must match,
// and 96 matches the DC payload, so all three import.
TEST(VrbImporter, SizeIsCheckedOnlyWhenANumber) {
    for (const json::value& size : {json::value(nullptr), json::value("1"), json::value(96)}) {
        VrbFileWriter file = vrb_file::dcSnapshot();
        if (!size.is_null())
            file.metadata["size"] = size;
        EXPECT_EQ(codeOf(VrbImporter().importFromMemory(file.bytes())), ErrorCodeEnum::NONE) << size;
    }
}

// A job_info that is missing or is not an object gives the default JobInfo: an empty job_id and
// FAILED_TO_CREATE. The import itself still succeeds.
TEST(VrbImporter, MissingJobInformationGivesTheDefault) {
    for (const json::value& jobInfo : {json::value(nullptr), json::value("job")}) {
        VrbFileWriter file = vrb_file::dcSnapshot();
        if (jobInfo.is_null())
            file.header().erase("job_info");
        else
            file.header()["job_info"] = jobInfo;
        const auto imported = VrbImporter().importFromMemory(file.bytes());
        ASSERT_TRUE(imported.has_value());
        EXPECT_EQ((*imported)->getJobInfo().job_id, "");
        EXPECT_EQ((*imported)->getJobInfo().status_detail, JobStatusDetailEnum::FAILED_TO_CREATE);
    }
}

// The typed imports cast the result to the requested type. The wrong kind gives exactly
// makeTypeMismatchError(), compared as a whole ErrorObject.
TEST(VrbImporter, TypedImports) {
    TempDir dir;
    const VrbImporter importer;
    const std::string dc = vrb_file::dcSnapshot().bytes();
    const std::string eis = vrb_file::eisSnapshot().bytes();
    EXPECT_NE(importer.importDatasetFromMemory<DcDataset>(dc).value(), nullptr);
    EXPECT_NE(importer.importDatasetFromFile<EisDataset>(dir.file("eis.vrb", eis)).value(), nullptr);
    EXPECT_EQ(importer.importDatasetFromMemory<EisDataset>(dc).error(), VrbImporter::makeTypeMismatchError());
    EXPECT_EQ(importer.importDatasetFromFile<DcDataset>(dir.file("eis2.vrb", eis)).error(),
              VrbImporter::makeTypeMismatchError());
    EXPECT_EQ(VrbImporter::makeTypeMismatchError().getErrorCodeEnum(),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // The import's own error passes unchanged.
    EXPECT_EQ(importer.importDatasetFromMemory<DcDataset>(vrb_file::dcSnapshot(13).bytes())
                  .error()
                  .getErrorCodeEnum(),
              ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH);
}

// A directory reports FILE_NOT_FOUND, like a missing path, and an empty file reports
// FILE_IS_EMPTY. readFileInfo must give the same codes as importFromFile.
TEST(VrbImporter, FileErrors) {
    TempDir dir;
    const VrbImporter importer;
    struct Case {
        const char* name;
        fs::path path;
        ErrorCodeEnum expected;
    };
    const std::vector<Case> cases{
        {"missing", dir.path / "missing.vrb", ErrorCodeEnum::FILE_NOT_FOUND},
        {"directory", dir.path, ErrorCodeEnum::FILE_NOT_FOUND},
        {"empty", dir.file("empty.vrb", ""), ErrorCodeEnum::FILE_IS_EMPTY},
        {"name and extension are not looked at", dir.file("result.txt", vrb_file::dcSnapshot().bytes()),
         ErrorCodeEnum::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf(importer.importFromFile(c.path)), c.expected);
        const auto info = importer.readFileInfo(c.path);
        EXPECT_EQ(info ? ErrorCodeEnum::NONE : info.error().getErrorCodeEnum(), c.expected);
    }
    const fs::path locked = dir.file("locked.vrb", vrb_file::dcSnapshot().bytes());
    fs::permissions(locked, fs::perms::none);
    // With every permission removed the file should not open. If it still does, as with elevated
    // rights, the rest of the test is skipped rather than failed.
    if (std::ifstream(locked).is_open())
        GTEST_SKIP() << "running with rights that open any file";
    EXPECT_EQ(codeOf(importer.importFromFile(locked)), ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
    EXPECT_EQ(importer.readFileInfo(locked).error().getErrorCodeEnum(),
              ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED);
}

TEST(VrbImporter, FileInfoSummarisesTheMetadataOnly) {
    TempDir dir;
    const VrbImporter importer;
    VrbFileWriter file = vrb_file::eisSnapshot(11);
    file.declareSize();
    // A 5-byte payload under the full declared size would not import. A summary read from it shows
    // that the payload is skipped.
    file.payload.resize(5); // never looked at
    const VrbFileInfo fromFile = importer.readFileInfo(dir.file("a.vrb", file.bytes())).value();
    EXPECT_EQ(fromFile.sub_type, "DATASET_AC");
    EXPECT_EQ(fromFile.protocol_version, 11u);
    EXPECT_EQ(fromFile.number_of_rows, vrb_file::EIS_ROWS);
    EXPECT_EQ(fromFile.name, "result-eis");
    // The summary gives the declared size, the payload length of an untouched snapshot, not the 5
    // bytes actually present.
    EXPECT_EQ(fromFile.size, vrb_file::eisSnapshot().payload.size());
    // Reading from memory must give an equal summary.
    EXPECT_EQ(importer.readFileInfoFromMemory(file.bytes()).value(), fromFile);

    // Keys of another kind keep the defaults; nothing is required.
    EXPECT_EQ(
        importer
            .readFileInfoFromMemory(std::string("{\"sub_type\": 1, \"size\": \"9\", \"header\": []}\0", 43))
            .value(),
        VrbFileInfo{});
    // An object with none of the keys also gives the default summary, not an error. The explicit
    // lengths keep the NUL separator; for example, the 42 characters above plus the NUL make 43.
    EXPECT_EQ(importer.readFileInfoFromMemory(std::string("{}\0", 3)).value(), VrbFileInfo{});
    // A number that cannot be a count reads as absent rather than wrapped.
    EXPECT_EQ(importer
                  .readFileInfoFromMemory(
                      std::string("{\"size\": -1, \"header\": {\"number_of_rows\": 2.5}}\0", 48))
                  .value(),
              VrbFileInfo{});
    // The summary still needs the metadata to be a JSON object.
    EXPECT_EQ(importer.readFileInfoFromMemory(std::string("[1]\0", 4)).error().getErrorCodeEnum(),
              ErrorCodeEnum::JSON_OBJECT_EXPECTED);

    // Metadata beyond the first 65536 bytes: the summary gives up, the import does not.
    VrbFileWriter large = vrb_file::dcSnapshot();
    // 70000 bytes of padding push the metadata past the 65536 bytes the summary reads. The import
    // reads it whole.
    large.metadata["padding"] = std::string(70000, 'x');
    const fs::path largePath = dir.file("large.vrb", large.bytes());
    EXPECT_EQ(importer.readFileInfo(largePath).error().getErrorCodeEnum(),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_TRUE(importer.importFromFile(largePath).has_value());
}

} // namespace
