#pragma once
// Builds `.vrb` snapshots for the tests byte by byte: the metadata's JSON text, one 0x00 byte, then the
// payload as little-endian binary64 values, column after column. The library only reads such files.

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrb_file {

// The eight bytes of each value, least significant first.
std::string littleEndianDoubles(const std::vector<double>& values);

// {"dimensions": [...], "units": [...], "urns": [...]}: the column form of the data headers.
boost::json::object columnList(const std::vector<std::string>& dimensions,
                               const std::vector<std::string>& units);

struct VrbFileWriter {
    boost::json::object metadata;
    std::optional<std::string> metadataText; // written instead of `metadata` when set (malformed variants)
    std::string payload;

    void appendValues(const std::vector<double>& values) { payload += littleEndianDoubles(values); }
    // Declares the current payload length as "size".
    void declareSize();
    boost::json::object& header() { return metadata["header"].as_object(); }

    std::string bytes() const;
    // The offsets at which a field ends: the metadata, the separator, then every payload value.
    std::vector<std::size_t> fieldBoundaries() const;
    void writeTo(const std::filesystem::path& path) const;
};

// A DC snapshot: columns "time", "potential", "current" of DC_ROWS rows; dcColumns() gives the values.
constexpr std::size_t DC_ROWS = 4;
std::vector<std::vector<double>> dcColumns();
VrbFileWriter dcSnapshot(std::uint64_t protocolVersion = 12);

// An impedance snapshot of EIS_ROWS rows in the wave table layout (protocol 0 and 10 on): meta
// "frequency", "wave_id", "wave_size"; one impedance of 2 columns; one sync path with 1 column and two
// waves (rows 0 and 1 share wave 0 of EIS_WAVE_SIZES[0] samples, row 2 has wave 1); one async path and one
// potentiostat of 1 column each. Value v of the payload is v + 1 except for the wave id and size columns.
constexpr std::size_t EIS_ROWS = 3;
inline const std::vector<std::size_t> EIS_WAVE_SIZES{2, 3};
VrbFileWriter eisSnapshot(std::uint64_t protocolVersion = 12);

// An impedance snapshot in the layout of protocol versions 1 to 9: meta "frequency" only, one sync path
// of 1 column, one wave of `waveLength` samples per row after the columns.
VrbFileWriter eisSnapshotOneWavePerRow(std::uint64_t protocolVersion, std::size_t waveLength);

} // namespace vrb_file
