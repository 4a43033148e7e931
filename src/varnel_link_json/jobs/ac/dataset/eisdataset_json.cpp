/*
 * Converts an EisDataset to and from two transport forms: a binary payload of doubles with the
 * header and row count carried beside it, and a JSON array of live-data events. The binary payload
 * holds every column rows long, in the order meta, impedance groups, sync paths, async paths,
 * potentiostats, followed by the sync path waves path after path. eisDatasetToBinary checks every
 * length before writing, and eisDatasetFromBinary checks every count before reading; both refuse
 * with a resource-content error. The JSON readers pass each row event through JsonRead, which
 * checks the row's shape and then uses the EisData helpers to append columns and deduplicate
 * waves. Each reader that passes its checks hands its blocks to the EisDataset constructor.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset_json.h"

#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis_json.h"
#include "varnel_link_json/jobs/common/binaryvalues.h"
#include "varnel_link_json/jobs/common/jobinfo_json.h"
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"

#include <fmt/format.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>

namespace {

using Block = EisDataset::Block;
using Track = EisDataset::Track;

using BinaryValues::VALUE_SIZE;

void appendValues(std::string& out, const std::vector<double>& values) {
    BinaryValues::append(out, values);
}

// Empty when a*b wraps around size_t, so counts taken from a payload cannot wrap into a small size
// that would then be accepted.
std::optional<std::size_t> checkedMul(std::size_t a, std::size_t b) {
    std::size_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        return std::nullopt;
    }
    return product;
}

// Works like checkedMul, but for a sum; it is used to add wave lengths one at a time.
std::optional<std::size_t> checkedAdd(std::size_t a, std::size_t b) {
    std::size_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

// Builds the error that every refusal here returns; fmt::format_string checks the arguments
// against the text at compile time.
template <typename... Args>
std::unexpected<ErrorObject> invalid(fmt::format_string<Args...> text, Args&&... args) {
    return std::unexpected(makeResourceContentError(fmt::format(text, std::forward<Args>(args)...)));
}

// The unsigned subtraction maps 1..9 to 0..8 and wraps 0 round to the largest value. So version 0
// or 10 gives true, while version 9 gives 8 and so false.
bool usesWaveTable(std::size_t protocolVersion) {
    // Versions 1 to 9 wrote one wave per row; 0 (unknown) reads as the current layout.
    return static_cast<std::uint64_t>(protocolVersion) - 1 > 8;
}

// Column counts in payload order: meta, impedances, sync paths, async paths, potentiostats.
std::vector<std::size_t> columnCounts(const LiveDataHeaderEis& header) {
    // The reader only sums these counts, which gives the number of rows-long tracks that come
    // before the wave values.
    std::vector<std::size_t> counts{header.columns.size()};
    for (const ImpedanceDataHeader& impedance : header.impedances) {
        counts.push_back(impedance.columns.size());
    }
    for (const auto* paths : {&header.paths, &header.async_paths}) {
        for (const PathDataHeader& path : *paths) {
            counts.push_back(path.columns.size());
        }
    }
    for (const PotentiostatDataHeader& potentiostat : header.potentiostats) {
        counts.push_back(potentiostat.columns.size());
    }
    return counts;
}

// The wave table the "wave_id" and "wave_size" columns describe: W = 1 + the largest id, each wave as
// long as the largest size among its rows.
struct WaveTable {
    // Indexed by local wave id. An id that is seen without a usable size keeps length 0.
    std::vector<std::size_t> lengths;
};

// When ids is null there are no wave columns, so the table is empty. Rows whose id rounds below
// zero are skipped. idLimit bounds each id before the resize, so one large id cannot allocate a
// huge table. Sizes are truncated: with sizeLimit 10, a size of 10.9 is taken as 10 and 11 is
// refused.
std::expected<WaveTable, ErrorObject> waveTableOf(const Track* ids, const Track* sizes, std::size_t idLimit,
                                                  std::size_t sizeLimit) {
    WaveTable table;
    if (ids == nullptr) {
        return table;
    }
    for (std::size_t r = 0; r < ids->size(); ++r) {
        const double idValue = (*ids)[r];
        if (!std::isfinite(idValue)) {
            return invalid("EIS wave id of row {} is not a finite number", r);
        }
        const std::int64_t id = EisDataset::waveIdFromValue(idValue);
        if (id < 0) {
            continue; // the row has no wave
        }
        if (static_cast<std::uint64_t>(id) >= idLimit) {
            return invalid("EIS wave id {} of row {} is beyond the {} waves the data can hold", id, r,
                           idLimit);
        }
        const auto k = static_cast<std::size_t>(id);
        // Resizing to k+1 also creates every lower id that no row names, at length 0; for example,
        // ids {0, 3} give four lengths.
        if (table.lengths.size() <= k) {
            table.lengths.resize(k + 1, 0);
        }
        // A row without a size value still reserves its id. The wave's length stays at what other
        // rows declare, or 0.
        if (sizes == nullptr || r >= sizes->size()) {
            continue;
        }
        const double sizeValue = (*sizes)[r];
        if (!std::isfinite(sizeValue) || sizeValue < 0.0) {
            return invalid("EIS wave size of row {} is not a finite, non-negative number", r);
        }
        if (sizeValue >= static_cast<double>(sizeLimit) + 1.0) {
            return invalid("EIS wave size {} of row {} exceeds what the payload can hold", sizeValue, r);
        }
        table.lengths[k] = std::max(table.lengths[k], static_cast<std::size_t>(sizeValue));
    }
    return table;
}

// Null when the column is absent (index -1) or lies outside meta; callers read null as "no such
// column".
const Track* metaColumn(const std::vector<Track>& meta, std::int64_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < meta.size()
               ? &meta[static_cast<std::size_t>(index)]
               : nullptr;
}

// Size problems in the JSON form are only printed to standard output, never returned; the row or
// group involved is left out.
void sizeMismatch() {
    std::cout << "SIZE MISMATCH" << std::endl;
}

// ---- the JSON form ----

struct JsonRead {
    // Collects rows of the JSON form into blocks shaped by the header. waveIds maps each device
    // wave id seen to the local id its waves were stored under; it persists across rows, so a
    // repeated id reuses one wave.
    Block impedances;
    Block paths;
    Block pathWaves;
    Block asyncPaths;
    Block potentiostats;
    std::vector<Track> meta;
    long waveIdIndex = -1;
    std::map<long, long> waveIds;

    // Creates one empty column per header column in every group and one wave list per sync path,
    // so fits can compare widths from the first row on. waveIdIndex is -1 when the header has no
    // wave_id column.
    explicit JsonRead(const LiveDataHeaderEis& header)
        : pathWaves(header.paths.size()), meta(header.columns.size()),
          waveIdIndex(static_cast<long>(EisDataset::indexOfDimension(header.columns, "wave_id"))) {
        for (const ImpedanceDataHeader& impedance : header.impedances) {
            impedances.emplace_back(impedance.columns.size());
        }
        for (const PathDataHeader& path : header.paths) {
            paths.emplace_back(path.columns.size());
        }
        for (const PathDataHeader& path : header.async_paths) {
            asyncPaths.emplace_back(path.columns.size());
        }
        for (const PotentiostatDataHeader& potentiostat : header.potentiostats) {
            potentiostats.emplace_back(potentiostat.columns.size());
        }
    }

    // Checks the group count, then each group's width. It keeps going after a mismatch so that
    // every bad group is reported.
    static bool fits(const Block& block, const std::vector<std::vector<double>>& row) {
        if (block.size() != row.size()) {
            sizeMismatch();
            return false;
        }
        bool all = true;
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (block[i].size() != row[i].size()) {
                sizeMismatch();
                all = false;
            }
        }
        return all;
    }

    // A row is taken whole or not at all, so that every column keeps one value per row.
    void append(const LiveDataRowEis& row) {
        bool fit = fits(impedances, row.getImpedances());
        // Each fits call stands before && fit, so it runs even after an earlier failure and prints
        // its own mismatch.
        fit = fits(paths, row.getPaths()) && fit;
        fit = fits(asyncPaths, row.getAsyncPaths()) && fit;
        fit = fits(potentiostats, row.getPotentiostats()) && fit;
        if (meta.size() != row.getMeta().size()) {
            sizeMismatch();
            fit = false;
        }
        if (!fit) {
            return;
        }
        EisData::appendArrayOfArrays(impedances, row.getImpedances());
        EisData::appendArrayOfArrays(paths, row.getPaths());
        // Waves are deduplicated before the meta is appended, because the local id returned here
        // replaces the row's wave_id value.
        const long id =
            EisData::dedupWaves(pathWaves, row.getPathsWaves(), waveIdIndex, row.getMeta(), waveIds);
        EisData::appendArrayOfArrays(asyncPaths, row.getAsyncPaths());
        EisData::appendArrayOfArrays(potentiostats, row.getPotentiostats());
        EisData::appendMetaWithWaveId(meta, row.getMeta(), waveIdIndex, id);
    }

    // Elements that are not a LIVE_DATA_ROW_EIS event are ignored.
    void appendEvent(const boost::json::value& element) {
        if (const boost::json::value* event = findObjectInEvent(element, "LIVE_DATA_ROW_EIS", "/event")) {
            append(boost::json::value_to<LiveDataRowEis>(*event));
        }
    }

    // Moves every block out, so this JsonRead cannot be used again afterwards.
    EisDataset finish(LiveDataHeaderEis&& header, JobInfo&& jobInfo) {
        return EisDataset(std::move(header), std::move(impedances), std::move(paths), std::move(pathWaves),
                          std::move(asyncPaths), std::move(potentiostats), std::move(meta),
                          std::move(jobInfo));
    }
};

} // namespace

// Works on a copy of the header and of the meta columns, so wave columns can be added to the
// payload without touching the dataset.
std::expected<EisBinaryPayload, ErrorObject> eisDatasetToBinary(const EisDataset& dataset) {
    LiveDataHeaderEis header = dataset.getHeader();
    const std::size_t rows = dataset.getRowCount();
    std::vector<Track> meta;
    meta.reserve(header.columns.size() + 2);
    for (std::size_t m = 0; m < header.columns.size(); ++m) {
        meta.push_back(dataset.getMetaColumn(m));
    }
    bool hasWaves = false;
    // One sync path with waves is enough for the payload to need wave columns.
    for (std::size_t p = 0; p < header.paths.size(); ++p) {
        hasWaves = hasWaves || !dataset.getPathWaves(p).empty();
    }
    // Without both wave columns the reader could only accept zero wave values, so the columns are
    // built here. Each row gets its local id, and its size is the length of path 0's wave for that
    // row.
    if (hasWaves && (EisDataset::indexOfDimension(header.columns, "wave_id") < 0 ||
                     EisDataset::indexOfDimension(header.columns, "wave_size") < 0)) {
        Track ids(rows);
        Track sizes(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            ids[r] = static_cast<double>(dataset.getWaveIdForRow(r));
            sizes[r] = static_cast<double>(dataset.getWaveForRow(0, r).size());
        }
        header.columns.emplace_back("wave_id", "", "");
        header.columns.emplace_back("wave_size", "", "");
        meta.push_back(std::move(ids));
        meta.push_back(std::move(sizes));
    }
    // Meta lengths are checked here and group lengths below, all before any value is written.
    for (std::size_t m = 0; m < meta.size(); ++m) {
        if (meta[m].size() != rows) {
            return invalid("EIS meta column '{}' has {} values but the dataset has {} rows",
                           header.columns[m].dimension, meta[m].size(), rows);
        }
    }
    // Every group column must be rows long too: a short one would shift every later value.
    const auto checkGroup = [&](const char* kind, std::size_t entries, auto columnsOf,
                                auto column) -> std::optional<ErrorObject> {
        for (std::size_t i = 0; i < entries; ++i) {
            for (std::size_t c = 0; c < columnsOf(i); ++c) {
                const std::size_t held = column(i, c).size();
                if (held != rows) {
                    return makeResourceContentError(
                        fmt::format("EIS {} {} column {} has {} values but the dataset has {} rows", kind, i,
                                    c, held, rows));
                }
            }
        }
        return std::nullopt;
    };
    // Column counts come from the header and the columns from the dataset's accessors, so header
    // and data are checked against each other.
    const auto impedanceColumns = [&](std::size_t i) {
        return header.impedances[i].columns.size();
    };
    const auto pathColumns = [&](std::size_t i) {
        return header.paths[i].columns.size();
    };
    const auto asyncColumns = [&](std::size_t i) {
        return header.async_paths[i].columns.size();
    };
    const auto potentiostatColumns = [&](std::size_t i) {
        return header.potentiostats[i].columns.size();
    };
    const auto impedanceColumn = [&](std::size_t i, std::size_t c) -> const Track& {
        return dataset.getImpedancesMetaData(i, c);
    };
    const auto pathColumn = [&](std::size_t i, std::size_t c) -> const Track& {
        return dataset.getPathMetaData(i, c);
    };
    const auto asyncColumn = [&](std::size_t i, std::size_t c) -> const Track& {
        return dataset.getAsyncPathData(i, c);
    };
    const auto potentiostatColumn = [&](std::size_t i, std::size_t c) -> const Track& {
        return dataset.getPotentiostatsMetaData(i, c);
    };
    // The list is built by running all four checks, and the first fault in group order is
    // returned.
    for (auto fault :
         {checkGroup("impedance", header.impedances.size(), impedanceColumns, impedanceColumn),
          checkGroup("sync path", header.paths.size(), pathColumns, pathColumn),
          checkGroup("async path", header.async_paths.size(), asyncColumns, asyncColumn),
          checkGroup("potentiostat", header.potentiostats.size(), potentiostatColumns, potentiostatColumn)}) {
        if (fault) {
            return std::unexpected(std::move(*fault));
        }
    }

    WaveTable table;
    const Track* ids = metaColumn(meta, EisDataset::indexOfDimension(header.columns, "wave_id"));
    const Track* sizes = metaColumn(meta, EisDataset::indexOfDimension(header.columns, "wave_size"));
    // When any path holds waves, the wave columns (the dataset's own or those built above) must
    // describe those waves exactly, because the reader takes wave lengths only from these columns.
    if (hasWaves && ids != nullptr && sizes != nullptr) {
        // heldWaves is the length of the longest path list; an id at or beyond it names no held
        // wave.
        std::size_t heldWaves = 0;
        for (std::size_t p = 0; p < header.paths.size(); ++p) {
            heldWaves = std::max(heldWaves, dataset.getPathWaves(p).size());
        }
        // Ids beyond the waves held are refused before they size anything.
        auto described = waveTableOf(ids, sizes, heldWaves, std::numeric_limits<std::size_t>::max() / 2);
        // The size limit of half the size_t range only keeps sizes convertible; the exact length
        // check follows below.
        if (!described) {
            return std::unexpected(std::move(described.error()));
        }
        table = std::move(*described);
        for (std::size_t p = 0; p < header.paths.size(); ++p) {
            const EisDataset::TrackWave& waves = dataset.getPathWaves(p);
            // Every path must hold one wave per table entry, each exactly that entry's length. For
            // example, lengths {3, 2} need waves of 3 and 2 samples on each path.
            if (waves.size() != table.lengths.size()) {
                return invalid("sync path {} holds {} waves but the meta columns declare {}", p, waves.size(),
                               table.lengths.size());
            }
            for (std::size_t k = 0; k < waves.size(); ++k) {
                if (waves[k].size() != table.lengths[k]) {
                    return invalid("wave {} of sync path {} has {} samples but wave_size declares {}", k, p,
                                   waves[k].size(), table.lengths[k]);
                }
            }
        }
    }

    EisBinaryPayload result;
    // For example, 2 rows, 4 columns in all and one path with waves of 3 and 2 samples give 8
    // column values plus 5 wave values, 13 in total.
    for (const Track& column : meta) {
        appendValues(result.payload, column);
    }
    for (std::size_t i = 0; i < header.impedances.size(); ++i) {
        for (std::size_t c = 0; c < impedanceColumns(i); ++c) {
            appendValues(result.payload, impedanceColumn(i, c));
        }
    }
    for (std::size_t i = 0; i < header.paths.size(); ++i) {
        for (std::size_t c = 0; c < pathColumns(i); ++c) {
            appendValues(result.payload, pathColumn(i, c));
        }
    }
    for (std::size_t i = 0; i < header.async_paths.size(); ++i) {
        for (std::size_t c = 0; c < asyncColumns(i); ++c) {
            appendValues(result.payload, asyncColumn(i, c));
        }
    }
    for (std::size_t i = 0; i < header.potentiostats.size(); ++i) {
        for (std::size_t c = 0; c < potentiostatColumns(i); ++c) {
            appendValues(result.payload, potentiostatColumn(i, c));
        }
    }
    // Waves are written only when a table was described; the checks above refuse any waves the
    // table does not cover.
    for (std::size_t p = 0; p < header.paths.size() && !table.lengths.empty(); ++p) {
        for (const Track& wave : dataset.getPathWaves(p)) {
            appendValues(result.payload, wave);
        }
    }
    result.header = std::move(header);
    // The row count travels beside the payload because the rows cannot be told from the values
    // alone once waves follow them.
    result.rowCount = rows;
    return result;
}

// Reads the layout that eisDatasetToBinary writes. rows may be 0, in which case it is derived;
// protocolVersion picks between the wave-table layout and the one-wave-per-row layout.
std::expected<EisDataset, ErrorObject> eisDatasetFromBinary(std::string_view bytes,
                                                            LiveDataHeaderEis&& header, std::size_t rows,
                                                            JobInfo&& jobInfo, std::size_t protocolVersion) {
    if (bytes.size() % VALUE_SIZE != 0) {
        return invalid("EIS payload of {} bytes is not a whole number of values", bytes.size());
    }
    const std::size_t values = bytes.size() / VALUE_SIZE;
    const std::vector<std::size_t> counts = columnCounts(header);
    std::size_t columns = 0;
    for (const std::size_t count : counts) {
        columns += count; // bounded by the header's own size in memory
    }
    const std::size_t paths = header.paths.size();
    const bool waveTable = usesWaveTable(protocolVersion);
    // -1 when the header lacks these columns.
    const std::int64_t idIndex = EisDataset::indexOfDimension(header.columns, "wave_id");
    const std::int64_t sizeIndex = EisDataset::indexOfDimension(header.columns, "wave_size");

    // For example, 12 values over 3 columns give 4 rows. This is tried only when no waves can
    // follow the columns.
    if (rows == 0 && values != 0) {
        // Wave samples after the columns would be counted as rows.
        const bool mayHoldWaves = paths != 0 && (!waveTable || idIndex >= 0);
        if (mayHoldWaves || columns == 0 || values % columns != 0) {
            return invalid("EIS payload of {} values comes without a row count its {} columns can tell",
                           values, columns);
        }
        rows = values / columns;
    }
    if (rows != 0 && header.columns.empty()) {
        // The dataset counts its rows by its meta columns: without one the rows would be lost.
        return invalid("EIS payload of {} rows comes without a meta column", rows);
    }
    // An overflow of columns times rows is refused like a shortfall. Whatever is left after the
    // columns counts as wave values.
    const auto columnValues = checkedMul(columns, rows);
    if (!columnValues || *columnValues > values) {
        return invalid("EIS payload holds {} values but {} columns of {} rows need more", values, columns,
                       rows);
    }
    const std::size_t waveValues = values - *columnValues;

    // Values in payload order, each track built straight from the bytes.
    std::size_t at = 0;
    // at counts values, not bytes. Every length read here is checked against values beforehand, so
    // reads stay inside bytes.
    const auto nextTrack = [&](std::size_t length) {
        Track track = BinaryValues::readColumn(bytes.data() + at * VALUE_SIZE, length);
        at += length;
        return track;
    };
    const auto nextColumns = [&](std::size_t count) {
        std::vector<Track> list;
        list.reserve(count);
        for (std::size_t j = 0; j < count; ++j) {
            list.push_back(nextTrack(rows));
        }
        return list;
    };
    // This order must match the order in which eisDatasetToBinary writes.
    std::vector<Track> meta = nextColumns(header.columns.size());
    Block impedances;
    Block syncPaths;
    Block asyncPaths;
    Block potentiostats;
    for (const ImpedanceDataHeader& impedance : header.impedances) {
        impedances.push_back(nextColumns(impedance.columns.size()));
    }
    for (const PathDataHeader& path : header.paths) {
        syncPaths.push_back(nextColumns(path.columns.size()));
    }
    for (const PathDataHeader& path : header.async_paths) {
        asyncPaths.push_back(nextColumns(path.columns.size()));
    }
    for (const PotentiostatDataHeader& potentiostat : header.potentiostats) {
        potentiostats.push_back(nextColumns(potentiostat.columns.size()));
    }

    Block pathWaves(paths);
    if (waveTable) {
        // A dataset holds no more waves than rows: an id from rows on would give a table it cannot hold.
        auto table = waveTableOf(metaColumn(meta, idIndex), metaColumn(meta, sizeIndex), rows, waveValues);
        // Wave sizes are capped at waveValues, so no single size can exceed the wave values that
        // remain.
        if (!table) {
            return std::unexpected(std::move(table.error()));
        }
        // Sums the lengths; a single overflow makes the sum empty, and it stays empty. For
        // example, lengths {3, 2} on 2 paths need exactly 10 wave values; 9 or 11 are refused.
        std::optional<std::size_t> perPath = 0;
        for (const std::size_t length : table->lengths) {
            perPath = perPath ? checkedAdd(*perPath, length) : std::nullopt;
        }
        const auto needed = perPath ? checkedMul(*perPath, paths) : std::nullopt;
        if (!needed || *needed != waveValues || (paths == 0 && waveValues != 0)) {
            return invalid(
                "EIS payload holds {} wave values but the wave columns declare {} per sync path for {} "
                "paths",
                waveValues, perPath.value_or(0), paths);
        }
        // Every path reads the same list of lengths, in local-id order.
        for (EisDataset::TrackWave& waves : pathWaves) {
            waves.reserve(table->lengths.size());
            for (const std::size_t length : table->lengths) {
                waves.push_back(nextTrack(length));
            }
        }
    } else if (waveValues != 0) {
        // For example, 2 paths, 4 rows and 40 wave values give waves of 5 samples. Wave values
        // with 0 rows or 0 paths are refused.
        const auto perLength = checkedMul(paths, rows);
        if (!perLength || *perLength == 0 || waveValues % *perLength != 0) {
            return invalid(
                "EIS payload holds {} wave values, not one wave of equal length per row of {} rows "
                "on {} paths",
                waveValues, rows, paths);
        }
        const std::size_t length = waveValues / *perLength;
        // Row r owns wave r here; wave columns that say otherwise would hand rows the wrong waves.
        const Track* ids = metaColumn(meta, idIndex);
        const Track* sizes = metaColumn(meta, sizeIndex);
        for (std::size_t r = 0; r < rows; ++r) {
            if (ids != nullptr && EisDataset::waveIdFromValue((*ids)[r]) != static_cast<std::int64_t>(r)) {
                return invalid("EIS wave id of row {} is not {}, its own wave in the per-row layout", r, r);
            }
            // Sizes are truncated before the comparison, so 5.9 matches a wave length of 5.
            if (sizes != nullptr && !(std::isfinite((*sizes)[r]) && (*sizes)[r] >= 0.0 &&
                                      std::trunc((*sizes)[r]) == static_cast<double>(length))) {
                return invalid("EIS wave size of row {} is not {}, the length of its wave", r, length);
            }
        }
        for (EisDataset::TrackWave& waves : pathWaves) {
            waves.reserve(rows);
            for (std::size_t r = 0; r < rows; ++r) {
                waves.push_back(nextTrack(length));
            }
        }
    }
    // When the per-row layout has no wave values, every path keeps an empty wave list.
    return EisDataset(std::move(header), std::move(impedances), std::move(syncPaths), std::move(pathWaves),
                      std::move(asyncPaths), std::move(potentiostats), std::move(meta), std::move(jobInfo));
}

// The array holds row events only: the header comes separately, and anything that is not a row
// event is skipped.
EisDataset eisDatasetFromJsonArray(const boost::json::array& events, LiveDataHeaderEis&& header,
                                   JobInfo&& jobInfo) {
    JsonRead read(header);
    for (const boost::json::value& element : events) {
        read.appendEvent(element);
    }
    return read.finish(std::move(header), std::move(jobInfo));
}

// Returns a default header when the event is not a LIVE_DATA_HEADER_EIS event.
LiveDataHeaderEis EisData::extractHeader(const boost::json::value& event) {
    const boost::json::value* header = findObjectInEvent(event, "LIVE_DATA_HEADER_EIS", "/event/header");
    return header == nullptr ? LiveDataHeaderEis() : boost::json::value_to<LiveDataHeaderEis>(*header);
}

// On a width mismatch nothing is appended, so the columns stay equal in length.
void EisData::appendArray(std::vector<std::vector<double>>& columns, const std::vector<double>& values) {
    if (columns.size() != values.size()) {
        sizeMismatch();
        return;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        columns[i].push_back(values[i]);
    }
}

// A group count mismatch appends nothing. A width mismatch in one group skips only that group
// while the others take the row, which is why JsonRead calls fits first.
void EisData::appendArrayOfArrays(std::vector<std::vector<std::vector<double>>>& groups,
                                  const std::vector<std::vector<double>>& rowGroups) {
    if (groups.size() != rowGroups.size()) {
        sizeMismatch();
        return;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        appendArray(groups[i], rowGroups[i]);
    }
}

// Returns the local id the row's waves are stored under, or -1 for no wave. held, the length of
// the longest path list, is the next local id. Without a wave_id column, each row declares held
// and so gets a new id. A device id that is already mapped returns its local id, and the row's
// waves are dropped. For example, with held 2 a new device id 7 maps to 2.
long EisData::dedupWaves(std::vector<std::vector<std::vector<double>>>& pathWaves,
                         const std::vector<std::vector<double>>& rowWaves, long waveIdIndex,
                         const std::vector<double>& rowMeta, std::map<long, long>& waveIds) {
    std::size_t held = 0;
    for (const auto& waves : pathWaves) {
        held = std::max(held, waves.size());
    }
    long declared = static_cast<long>(held);
    if (waveIdIndex >= 0 && static_cast<std::size_t>(waveIdIndex) < rowMeta.size()) {
        declared =
            static_cast<long>(EisDataset::waveIdFromValue(rowMeta[static_cast<std::size_t>(waveIdIndex)]));
    }
    if (declared < 0) {
        return -1;
    }
    if (const auto known = waveIds.find(declared); known != waveIds.end()) {
        return known->second;
    }
    // Nothing is recorded in waveIds when no waves came, so a later row with the same device id
    // and with waves can still add them.
    if (pathWaves.empty() ||
        std::all_of(rowWaves.begin(), rowWaves.end(), [](const auto& w) { return w.empty(); })) {
        return -1;
    }
    const long dense = static_cast<long>(held);
    waveIds.emplace(declared, dense);
    // Exactly one wave per sync path at the new id, whatever the row carries.
    for (std::size_t p = 0; p < pathWaves.size(); ++p) {
        // Padding the shorter lists with empty waves puts each path's new wave at index held.
        pathWaves[p].resize(held);
        pathWaves[p].push_back(p < rowWaves.size() ? rowWaves[p] : std::vector<double>());
    }
    return dense;
}

// The stored wave_id is the local id (or -1), so the meta columns index the wave tables directly
// instead of holding device ids.
void EisData::appendMetaWithWaveId(std::vector<std::vector<double>>& metaColumns,
                                   const std::vector<double>& rowMeta, long waveIdIndex, long waveId) {
    std::vector<double> values = rowMeta;
    if (waveIdIndex >= 0 && static_cast<std::size_t>(waveIdIndex) < values.size()) {
        values[static_cast<std::size_t>(waveIdIndex)] = static_cast<double>(waveId);
    }
    appendArray(metaColumns, values);
}

// Expects the header event first, rows in between and a LIVE_DATA_FINISHED event last. Fewer than
// two elements, or a first element that is not an object, give an empty dataset.
EisDataset boost::json::tag_invoke(value_to_tag<EisDataset>, const value& source) {
    const array* events = source.if_array();
    if (events == nullptr || events->size() < 2 || !events->front().is_object()) {
        return EisDataset();
    }
    // A first object that is not a header event gives a default header, and rows that carry values
    // do not fit under it.
    LiveDataHeaderEis header = EisData::extractHeader(events->front());
    JsonRead read(header);
    // The last element is never read as a row, even when it is not a finished event; in that case
    // the job info stays default.
    for (std::size_t i = 1; i + 1 < events->size(); ++i) {
        read.appendEvent((*events)[i]);
    }
    JobInfo jobInfo;
    if (const value* info = findObjectInEvent(events->back(), "LIVE_DATA_FINISHED", "/event/job_info")) {
        jobInfo = jobInfoFromJson(*info);
    }
    return read.finish(std::move(header), std::move(jobInfo));
}
