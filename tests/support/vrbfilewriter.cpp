/*
 * Assembles the byte image of test snapshots: the serialized metadata or a raw replacement text, a
 * zero byte, then the payload of doubles. snapshot puts a data header and job info under "header".
 * The per-technique builders set number_of_rows through header() and append payload columns in a
 * fixed order. fieldBoundaries derives field end offsets from the same byte layout that bytes
 * produces.
 */
#include "support/vrbfilewriter.h"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include <bit>
#include <fstream>
#include <stdexcept>

namespace vrb_file {

namespace json = boost::json;

// bit_cast exposes the IEEE bits, and shifting by 8 * b takes bytes from low to high, so the
// output is little-endian on any host. For example, 1.0 (0x3FF0000000000000) becomes 00 00 00 00
// 00 00 F0 3F.
std::string littleEndianDoubles(const std::vector<double>& values) {
    std::string bytes;
    bytes.reserve(values.size() * 8);
    for (const double value : values) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int b = 0; b < 8; ++b)
            bytes.push_back(static_cast<char>((bits >> (8 * b)) & 0xFF));
    }
    return bytes;
}

// The three arrays take dimensions' length. Missing units become "" and extra units are ignored.
// Each URN is "urn:" plus the name, so "time" gives "urn:time".
json::object columnList(const std::vector<std::string>& dimensions, const std::vector<std::string>& units) {
    json::array names;
    json::array unitTexts;
    json::array urns;
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        names.emplace_back(dimensions[i]);
        unitTexts.emplace_back(i < units.size() ? units[i] : "");
        urns.emplace_back("urn:" + dimensions[i]);
    }
    return json::object{
        {"dimensions", std::move(names)}, {"units", std::move(unitTexts)}, {"urns", std::move(urns)}};
}

// Records the payload's byte count at the moment of the call. Values appended later are not
// counted.
void VrbFileWriter::declareSize() {
    metadata["size"] = payload.size();
}

// metadataText takes precedence over metadata. The zero separator is pushed explicitly.
std::string VrbFileWriter::bytes() const {
    std::string out = metadataText ? *metadataText : json::serialize(metadata);
    out.push_back('\0');
    out += payload;
    return out;
}

// Example: 100 bytes of metadata text and 16 payload bytes give a size of 117 and ends {100, 101,
// 109, 117}. A trailing partial value gets no boundary.
std::vector<std::size_t> VrbFileWriter::fieldBoundaries() const {
    const std::size_t metadataEnd = bytes().size() - payload.size() - 1;
    std::vector<std::size_t> ends{metadataEnd, metadataEnd + 1};
    for (std::size_t at = 8; at <= payload.size(); at += 8)
        ends.push_back(metadataEnd + 1 + at);
    return ends;
}

void VrbFileWriter::writeTo(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string content = bytes();
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // This catches both a failed open and a failed write.
    if (!out)
        throw std::runtime_error("could not write " + path.string());
}

namespace {

// job_id is derived from the type, so "cv" gives "job-cv".
json::object jobInfo(const char* type) {
    return json::object{{"job_id", std::string("job-") + type}, {"status", "FINISHED"},
                        {"status_detail", "RUN_TO_COMPLETION"}, {"type", type},
                        {"created", "2026-12-14T10:00:00"},     {"job_meta", json::object{{"sample", "A7"}}}};
}

// header() reaches the "header" object built here, which holds job_data_header and job_info.
VrbFileWriter snapshot(const char* subType, std::uint64_t protocolVersion, json::object dataHeader,
                       const char* jobType) {
    VrbFileWriter file;
    file.metadata = json::object{
        {"name", std::string("result-") + jobType},
        {"sub_type", subType},
        {"workstation_info",
         json::object{{"protocol_version", protocolVersion}, {"serial_number", "KM3-0001"}}},
        {"header", json::object{{"job_data_header", std::move(dataHeader)}, {"job_info", jobInfo(jobType)}}}};
    return file;
}

// Every column of a channel gets the unit "V", and the URI doubles as the name.
json::object channel(const char* uri, const std::vector<std::string>& dimensions) {
    json::object entry = columnList(dimensions, std::vector<std::string>(dimensions.size(), "V"));
    entry["uri"] = uri;
    entry["name"] = uri;
    entry["polynomial"] = json::array{0.5, 2.0};
    return entry;
}

// The meta columns get empty units because columnList receives no units.
json::object eisHeader(const std::vector<std::string>& meta) {
    json::object impedance = columnList({"|impedance|", "phase"}, {"Ohm", "rad"});
    impedance["paths"] = json::object{{"numerator", "P:U"}, {"denominator", "P:I"}};
    impedance["impedance_name"] = "Z";
    return json::object{{"measurement_type", "Electrochemical Impedance Spectroscopy"},
                        {"measurement_type_short", "EIS"},
                        {"meta", columnList(meta, {})},
                        {"impedances", json::array{impedance}},
                        {"paths", json::array{channel("P:U", {"dc"})}},
                        {"async_paths", json::array{channel("T:1", {"value"})}},
                        {"potentiostats", json::array{channel("MAIN:1:POT", {"bias"})}}};
}

// counting(3, 1.0) gives {1, 2, 3}.
std::vector<double> counting(std::size_t n, double from) {
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = from + static_cast<double>(i);
    return values;
}

} // namespace

// The first column counts 0 to 3. The other two have fixed values, among them -0.0 and 1e-300, and
// each holds DC_ROWS values.
std::vector<std::vector<double>> dcColumns() {
    return {counting(DC_ROWS, 0.0), {0.1, -0.2, 1e-300, 3.5}, {-1.25e-6, 2.0e-6, -0.0, 7.0}};
}

// The columns are appended whole, one after another, giving 12 values or 96 payload bytes.
VrbFileWriter dcSnapshot(std::uint64_t protocolVersion) {
    json::object header{{"measurement_type", "Cyclic Voltammetry"},
                        {"measurement_type_short", "CV"},
                        {"columns", columnList({"time", "potential", "current"}, {"s", "V", "A"})}};
    VrbFileWriter file = snapshot("DATASET_DC", protocolVersion, std::move(header), "cv");
    for (const auto& column : dcColumns())
        file.appendValues(column);
    file.header()["number_of_rows"] = DC_ROWS;
    return file;
}

// The payload is 3 meta columns of 3 values each, then values 1 to 15, then 5 wave samples from
// 100 to 104: 29 values in all.
VrbFileWriter eisSnapshot(std::uint64_t protocolVersion) {
    VrbFileWriter file =
        snapshot("DATASET_AC", protocolVersion, eisHeader({"frequency", "wave_id", "wave_size"}), "eis");
    file.header()["number_of_rows"] = EIS_ROWS;
    file.appendValues({1000.0, 100.0, 10.0}); // frequency
    file.appendValues({0.0, 0.0, 1.0});       // wave_id
    file.appendValues(
        {double(EIS_WAVE_SIZES[0]), double(EIS_WAVE_SIZES[0]), double(EIS_WAVE_SIZES[1])}); // wave_size
    // Impedance (2 columns), sync path, async path, potentiostat: 5 columns of counting values.
    file.appendValues(counting(5 * EIS_ROWS, 1.0));
    file.appendValues(counting(EIS_WAVE_SIZES[0] + EIS_WAVE_SIZES[1], 100.0)); // the sync path's two waves
    return file;
}

// For example, waveLength 4 gives 3 + 15 + 12 values, and the wave samples run from 100 to 111.
VrbFileWriter eisSnapshotOneWavePerRow(std::uint64_t protocolVersion, std::size_t waveLength) {
    VrbFileWriter file = snapshot("DATASET_AC", protocolVersion, eisHeader({"frequency"}), "eis");
    file.header()["number_of_rows"] = EIS_ROWS;
    file.appendValues({1000.0, 100.0, 10.0});
    file.appendValues(counting(5 * EIS_ROWS, 1.0));
    file.appendValues(counting(EIS_ROWS * waveLength, 100.0));
    return file;
}

} // namespace vrb_file
