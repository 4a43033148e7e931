/*
 * Holds one AC impedance measurement as raw columns and builds lookup views over them. Values sit
 * in nested blocks (impedances, paths, path waves, async paths, potentiostats) and in meta, laid
 * out as the header describes. createHelperObjects builds views that hold references into those
 * columns and into the static empty objects, so any step that can move a column object (growing an
 * outer or inner vector, copying, replacing the dataset) must be followed by it; appending values
 * to an existing column leaves the views valid. Device wave ids are mapped onto local positions so
 * every path's wave list stays aligned on one id.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

// Shared empty results returned by reference from every lookup that misses, so callers never get a
// dangling reference and need no null checks.
const EisDataset::Track EisDataset::EMPTY_TRACK{};
const EisDataset::ComplexTrack EisDataset::EMPTY_COMPLEX_TRACK{};
const EisDataset::Spectra EisDataset::EMPTY_SPECTRA{};
const EisDataset::TrackWave EisDataset::EMPTY_TRACKWAVE{};
// Returned when a path name is unknown: empty name, no tracks, no impedances, and a wave list
// bound to EMPTY_TRACKWAVE defined just above, which is initialized first within this file.
const EisDataset::PathData EisDataset::INVALID_PATH{"", {}, EisDataset::EMPTY_TRACKWAVE, {}};
// Returned by every impedance lookup that finds nothing; its frequencies refer to EMPTY_TRACK, so
// getCalculatedSpectra on it yields an empty map.
const EisDataset::ImpedanceData EisDataset::INVALID_IMPEDANCE_DATA{"", "", "", {}, EisDataset::EMPTY_TRACK};
// Returned by potentiostat lookups that miss: empty URI and no tracks.
const EisDataset::PotentiostatData EisDataset::INVALID_POTENTIOSTAT{"", {}};

namespace {

// Marks a value that does not exist: the first time of a dataset without time values, and the
// cells that pad merged columns up to the row count.
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

// Position of the first element accepted by `match`, or -1 when none is, including on an empty
// list.
template <typename T, typename Match> std::int64_t firstMatch(const std::vector<T>& list, Match match) {
    const auto found = std::find_if(list.begin(), list.end(), match);
    return found == list.end() ? -1 : static_cast<std::int64_t>(found - list.begin());
}

// Bounds-checked access with an unsigned index, so a huge or wrapped index yields nullptr instead
// of reading past the end.
template <typename T> const T* entryAt(const std::vector<T>& list, std::uint64_t i) {
    return i < list.size() ? &list[i] : nullptr;
}

// Column j of entry i of a block; EMPTY_TRACK when either index is out of range, so a header that
// names more entries or columns than were received still reads as empty.
const EisDataset::Track& columnAt(const EisDataset::Block& block, std::uint64_t i, std::uint64_t j) {
    const auto* entry = entryAt(block, i);
    const auto* column = entry != nullptr ? entryAt(*entry, j) : nullptr;
    return column != nullptr ? *column : EisDataset::EMPTY_TRACK;
}

// Looks a track up by its dimension; a missing dimension yields EMPTY_TRACK.
const EisDataset::Track& findTrack(const EisDataset::Tracks& tracks, const std::string& name) {
    const auto found = tracks.find(name);
    return found == tracks.end() ? EisDataset::EMPTY_TRACK : found->second.get();
}

// The dimension-keyed map of one group: the first header column of a name wins.
EisDataset::Tracks tracksOf(const std::vector<ColumnHeader>& columns,
                            const std::vector<EisDataset::Track>* values) {
    // Each column's position comes from indexOf, which returns the first header equal in all three
    // strings, so two identical headers both point at the first one's values; emplace keeps the
    // first entry of a dimension. Example: columns A and B with dimension "phase" map "phase" to
    // the values of A. Values that are absent or shorter than the header give EMPTY_TRACK.
    EisDataset::Tracks tracks;
    for (const ColumnHeader& column : columns) {
        const std::int64_t position = EisDataset::indexOf(columns, column);
        const EisDataset::Track* track =
            values != nullptr ? entryAt(*values, static_cast<std::uint64_t>(position)) : nullptr;
        // Stores a reference, not a copy: the map stays valid only while the column object it
        // points to does not move.
        tracks.emplace(column.dimension, std::cref(track != nullptr ? *track : EisDataset::EMPTY_TRACK));
    }
    return tracks;
}

bool sameValues(const EisDataset::Track& a, const EisDataset::Track& b) {
    // Element-wise ==, so a NaN is unequal to everything, itself included.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Maps of equal size are walked in step, so both keys and values must match pair by pair in
// iteration order.
bool sameTracks(const EisDataset::Tracks& a, const EisDataset::Tracks& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               // A NaN anywhere in either track makes the whole maps unequal, through sameValues.
               return x.first == y.first && sameValues(x.second.get(), y.second.get());
           });
}

// Linear search in the map's iteration order; the first entry accepted by `match` wins, and
// INVALID_IMPEDANCE_DATA is returned when none is.
template <typename Map, typename Match>
const EisDataset::ImpedanceData& firstImpedance(const Map& impedances, Match match) {
    for (const auto& [key, data] : impedances) {
        if (match(key, data)) {
            return data;
        }
    }
    return EisDataset::INVALID_IMPEDANCE_DATA;
}

// Every column of `ours` has a column equal in all three strings in `theirs`.
bool coveredBy(const std::vector<ColumnHeader>& ours, const std::vector<ColumnHeader>& theirs) {
    // Only inclusion is checked: `theirs` may hold extra columns, and the order of columns does
    // not matter.
    return std::all_of(ours.begin(), ours.end(),
                       [&](const ColumnHeader& column) { return EisDataset::indexOf(theirs, column) >= 0; });
}

// Unlike coveredBy, order and count must match exactly.
bool sameColumns(const std::vector<ColumnHeader>& a, const std::vector<ColumnHeader>& b) {
    return a == b;
}

} // namespace

// ---- views ---------------------------------------------------------------------------------------

EisDataset::ImpedanceData::ImpedanceData(std::string numerator, std::string denominator,
                                         std::string impedanceName, Tracks&& tracks, const Track& frequencies)
    : numerator(std::move(numerator)), denominator(std::move(denominator)),
      impedanceName(std::move(impedanceName)), tracks(std::move(tracks)), frequencies(frequencies) {}

// Looks a track up by dimension, e.g. "phase" or "|impedance|"; a missing dimension gives
// EMPTY_TRACK.
const EisDataset::Track& EisDataset::ImpedanceData::getTrack(const std::string& trackName) const {
    return findTrack(tracks, trackName);
}

// Combines magnitude and phase row by row through std::polar, which reads the phase as radians;
// e.g. magnitude 2 and phase 0 give (2, 0).
EisDataset::ComplexTrack EisDataset::ImpedanceData::getCalculatedComplexImpedanceTrack() const {
    ComplexTrack result = EMPTY_COMPLEX_TRACK;
    const Track phase = getTrack("phase");
    const Track magnitude = getTrack("|impedance|");
    // Tracks of different lengths, or none at all, give an empty result rather than a partial one.
    if (phase.size() != magnitude.size() || phase.empty()) {
        return result;
    }
    result.reserve(magnitude.size());
    for (std::size_t r = 0; r < magnitude.size(); ++r) {
        result.push_back(std::polar(magnitude[r], phase[r]));
    }
    return result;
}

// Pairs every frequency with the complex impedance of the same row; the result is keyed by
// frequency, so a frequency that occurs twice keeps the value of its later row.
EisDataset::Spectra EisDataset::ImpedanceData::getCalculatedSpectra() const {
    Spectra result = EMPTY_SPECTRA;
    const ComplexTrack z = getCalculatedComplexImpedanceTrack();
    const Track& frequency = frequencies.get();
    // Frequencies must line up one to one with the impedance rows; otherwise the result stays
    // empty.
    if (frequency.size() != z.size() || frequency.empty()) {
        return result;
    }
    for (std::size_t r = 0; r < z.size(); ++r) {
        // A NaN key would break the map's ordering.
        if (!std::isnan(frequency[r])) {
            result[frequency[r]] = z[r];
        }
    }
    return result;
}

// Name and frequencies are not part of the comparison; only the two dimension names and the
// tracks, NaNs making tracks unequal.
bool EisDataset::ImpedanceData::operator==(const ImpedanceData& other) const {
    return numerator == other.numerator && denominator == other.denominator &&
           sameTracks(tracks, other.tracks);
}

// Keeps `waves` as a reference into the dataset's wave lists, or to EMPTY_TRACKWAVE for async
// paths.
EisDataset::PathData::PathData(const std::string& name, Tracks&& tracks, const TrackWave& waves,
                               ImpedancesData&& impedancesData)
    : name(name), tracks(std::move(tracks)), waves(waves), impedancesData(std::move(impedancesData)) {}

const EisDataset::Track& EisDataset::PathData::getTrack(const std::string& trackName) const {
    return findTrack(tracks, trackName);
}

// The path's DC values, found by the dimension "dc" in this view.
const EisDataset::Track& EisDataset::PathData::getDcTrack() const {
    return getTrack("dc");
}

// The first impedance in map order whose numerator or denominator is `dimension`, among those that
// belong to this path.
const EisDataset::ImpedanceData& EisDataset::PathData::getImpedanceData(const std::string& dimension) const {
    return firstImpedance(impedancesData, [&](const DimensionPair& key, const ImpedanceData&) {
        return key.first == dimension || key.second == dimension;
    });
}

// The first impedance of this path in map order, or INVALID_IMPEDANCE_DATA when the path has none.
const EisDataset::ImpedanceData& EisDataset::PathData::getImpedanceData() const {
    return impedancesData.empty() ? INVALID_IMPEDANCE_DATA : impedancesData.begin()->second;
}

// Waves are compared wave by wave with sameValues, so lists of different length or any NaN in a
// wave make the paths unequal.
bool EisDataset::PathData::operator==(const PathData& other) const {
    const TrackWave& a = waves.get();
    const TrackWave& b = other.waves.get();
    return name == other.name && sameTracks(tracks, other.tracks) && a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), sameValues) && impedancesData == other.impedancesData;
}

EisDataset::PotentiostatData::PotentiostatData(const std::string& uri, Tracks&& tracks)
    : uri(uri), tracks(std::move(tracks)) {}

const EisDataset::Track& EisDataset::PotentiostatData::getTrack(const std::string& trackName) const {
    return findTrack(tracks, trackName);
}

// Two potentiostats are equal when their URI and all tracks match.
bool EisDataset::PotentiostatData::operator==(const PotentiostatData& other) const {
    return uri == other.uri && sameTracks(tracks, other.tracks);
}

// ---- construction --------------------------------------------------------------------------------

EisDataset::EisDataset() : DataSet(JobInfo()) {}

// A dataset with job information but no header or columns; its views stay empty until columns
// arrive.
EisDataset::EisDataset(JobInfo&& jobInfo) : DataSet(std::move(jobInfo)) {}

// Takes ownership of every block and of meta, then derives the rest in a fixed order.
EisDataset::EisDataset(LiveDataHeaderEis&& header, Block&& impedances, Block&& paths, Block&& pathWaves,
                       Block&& asyncPaths, Block&& potentiostats, std::vector<Track>&& meta,
                       JobInfo&& jobInfo)
    : DataSet(std::move(jobInfo)), header(std::move(header)), impedances(std::move(impedances)),
      paths(std::move(paths)), pathWaves(std::move(pathWaves)), asyncPaths(std::move(asyncPaths)),
      potentiostats(std::move(potentiostats)), meta(std::move(meta)) {
    // The row count is the length of the first meta column; without meta there are no rows.
    rowCount = this->meta.empty() ? 0 : this->meta.front().size();
    // findPositions must run first: synthesizeWaveColumns needs waveIdIndex and waveSizeIndex, and
    // the views need the final header and columns.
    findPositions();
    synthesizeWaveColumns();
    createHelperObjects();
}

// Columns, indices and the wave id map are copied, but not the views, which would still point into
// `other`; they are rebuilt over this copy's own columns.
EisDataset::EisDataset(const EisDataset& other)
    : DataSet(other), header(other.header), rowCount(other.rowCount), impedances(other.impedances),
      paths(other.paths), pathWaves(other.pathWaves), asyncPaths(other.asyncPaths),
      potentiostats(other.potentiostats), meta(other.meta), waveIdMap(other.waveIdMap),
      frequencyIndex(other.frequencyIndex), periodsIndex(other.periodsIndex), timeIndex(other.timeIndex),
      waveIdIndex(other.waveIdIndex), waveSizeIndex(other.waveSizeIndex),
      impedanceAbsIndex(other.impedanceAbsIndex), impedancePhaseIndex(other.impedancePhaseIndex),
      pathDcIndex(other.pathDcIndex) {
    createHelperObjects();
}

// Copies first and then moves the copy in, so a copy that fails part-way leaves this dataset
// unchanged.
EisDataset& EisDataset::operator=(const EisDataset& other) {
    if (this != &other) {
        EisDataset copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Each index is -1 when its dimension is missing. The impedance positions come from the first
// impedance header only and are used for every impedance entry; the DC column of a path is always
// its first column.
void EisDataset::findPositions() {
    frequencyIndex = findIndexOfColumInMeta("frequency");
    periodsIndex = findIndexOfColumInMeta("periods");
    timeIndex = findIndexOfColumInMeta("time");
    waveIdIndex = findIndexOfColumInMeta("wave_id");
    waveSizeIndex = findIndexOfColumInMeta("wave_size");
    impedanceAbsIndex = findIndexOfColumInImpedance("|impedance|");
    impedancePhaseIndex = findIndexOfColumInImpedance("phase");
    pathDcIndex = 0;
}

// Adds wave_id and wave_size meta columns when the device sent neither, using the first path that
// has waves. Example: three rows and a wave list with waves of 100 and 50 values give ids 0, 1, -1
// and sizes 100, 50, 0.
void EisDataset::synthesizeWaveColumns() {
    // Skipped when either column is declared or meta does not match the header column for column,
    // since appended columns would then land at the wrong positions.
    if (waveIdIndex >= 0 || waveSizeIndex >= 0 || meta.size() != header.columns.size()) {
        return;
    }
    const auto withWaves = std::find_if(pathWaves.begin(), pathWaves.end(),
                                        [](const TrackWave& waves) { return !waves.empty(); });
    if (withWaves == pathWaves.end()) {
        return;
    }
    const TrackWave& waves = *withWaves;
    Track ids(rowCount);
    Track sizes(rowCount);
    for (std::size_t r = 0; r < rowCount; ++r) {
        const bool hasWave = r < waves.size();
        ids[r] = hasWave ? static_cast<double>(r) : -1.0;
        sizes[r] = hasWave ? static_cast<double>(waves[r].size()) : 0.0;
    }
    // Both headers carry only a dimension, the other two strings empty, and sit after every
    // received column, so their positions are the last two.
    header.columns.emplace_back("wave_id", "", "");
    waveIdIndex = static_cast<std::int64_t>(header.columns.size()) - 1;
    header.columns.emplace_back("wave_size", "", "");
    waveSizeIndex = waveIdIndex + 1;
    meta.push_back(std::move(ids));
    meta.push_back(std::move(sizes));
}

// Rebuilds every view from the header and the current columns; the generation counter goes up on
// each rebuild.
void EisDataset::createHelperObjects() {
    ++viewGeneration.value;
    pathsData.clear();
    potentiostatsData.clear();
    impedancesData.clear();

    // Translates URIs to path names; synchronous paths are entered first and the first name of a
    // URI wins, so an async path sharing a URI with a synchronous one takes the synchronous name.
    std::map<std::string, std::string> nameOfUri;
    for (const PathDataHeader& path : header.paths) {
        nameOfUri.emplace(path.uri, path.name);
    }
    for (const PathDataHeader& path : header.async_paths) {
        nameOfUri.emplace(path.uri, path.name);
    }
    const auto translate = [&](const std::string& uri) {
        const auto found = nameOfUri.find(uri);
        // A URI that no path declares stays as it is.
        return found == nameOfUri.end() ? uri : found->second;
    };
    // Builds the key and view of impedance k; it is called again for each path, so each path holds
    // its own copies of the views that involve it.
    const auto impedanceView = [&](std::size_t k) {
        const ImpedanceDataHeader& impedance = header.impedances[k];
        return std::pair(DimensionPair(translate(impedance.numerator), translate(impedance.denominator)),
                         ImpedanceData(translate(impedance.numerator), translate(impedance.denominator),
                                       impedance.impedance_name,
                                       tracksOf(impedance.columns, entryAt(impedances, k)),
                                       getFrequencies()));
    };

    // Keys are the translated numerator and denominator; of two impedances with the same pair,
    // only the first is kept.
    for (std::size_t k = 0; k < header.impedances.size(); ++k) {
        auto [key, view] = impedanceView(k);
        impedancesData.emplace(std::move(key), std::move(view));
    }
    for (std::size_t i = 0; i < header.potentiostats.size(); ++i) {
        const PotentiostatDataHeader& potentiostat = header.potentiostats[i];
        // Keyed by URI; the first potentiostat of a URI wins.
        potentiostatsData.emplace(
            potentiostat.uri,
            PotentiostatData(potentiostat.uri, tracksOf(potentiostat.columns, entryAt(potentiostats, i))));
    }
    for (std::size_t j = 0; j < header.paths.size(); ++j) {
        const PathDataHeader& path = header.paths[j];
        ImpedancesData own;
        for (std::size_t k = 0; k < header.impedances.size(); ++k) {
            auto [key, view] = impedanceView(k);
            // A path owns every impedance whose numerator or denominator is its name.
            if (key.first == path.name || key.second == path.name) {
                own.emplace(std::move(key), std::move(view));
            }
        }
        // Synchronous paths are keyed by name, the first of a name wins, and each gets the wave
        // list at its own position.
        pathsData.emplace(path.name, PathData(path.name, tracksOf(path.columns, entryAt(paths, j)),
                                              getPathWaves(j), std::move(own)));
    }
    for (std::size_t i = 0; i < header.async_paths.size(); ++i) {
        const PathDataHeader& path = header.async_paths[i];
        const std::string key = translate(path.uri);
        // An async path is keyed by its translated URI and added only when no path of that name
        // exists yet; it has neither waves nor impedances.
        if (!pathsData.contains(key)) {
            pathsData.emplace(
                key, PathData(key, tracksOf(path.columns, entryAt(asyncPaths, i)), EMPTY_TRACKWAVE, {}));
        }
    }
}

// ---- accessors -----------------------------------------------------------------------------------

DatasetInfo EisDataset::getInfo() const {
    DatasetInfo info;
    info.type = DatasetType::AC;
    info.job_type = header.measurement_type;
    info.job_type_short = header.measurement_type_short;
    info.num_rows = getRowCount();
    // NaN unless a time column exists and holds at least one value.
    info.first_time_value = NO_VALUE;
    if (timeIndex != -1) {
        const Track& time = meta.at(static_cast<std::size_t>(timeIndex));
        info.first_time_value = time.empty() ? NO_VALUE : time.front();
    }
    info.jobInfo = getJobInfo();
    return info;
}

// Reads entry i of the impedance block directly, without the views, using the magnitude and phase
// positions of the first impedance header.
EisDataset::ComplexTrack EisDataset::getImpedances(std::uint64_t i) const {
    ComplexTrack result;
    // An out-of-range entry or a missing magnitude or phase column gives an empty result.
    if (i >= impedances.size() || impedanceAbsIndex < 0 || impedancePhaseIndex < 0) {
        return result;
    }
    const Track& magnitude = columnAt(impedances, i, static_cast<std::uint64_t>(impedanceAbsIndex));
    const Track& phase = columnAt(impedances, i, static_cast<std::uint64_t>(impedancePhaseIndex));
    // Unlike the view, columns of unequal length are cut to the shorter one instead of giving
    // nothing.
    const std::size_t rows = std::min(magnitude.size(), phase.size());
    result.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        result.push_back(std::polar(magnitude[r], phase[r]));
    }
    return result;
}

// Any negative index, such as -1 for a missing column, gives EMPTY_TRACK.
const EisDataset::Track& EisDataset::metaAt(std::int64_t index) const {
    return index < 0 ? EMPTY_TRACK : getMetaColumn(static_cast<std::uint64_t>(index));
}

const EisDataset::Track& EisDataset::getMetaColumn(std::uint64_t i) const {
    const Track* column = entryAt(meta, i);
    return column != nullptr ? *column : EMPTY_TRACK;
}

const EisDataset::Track& EisDataset::getImpedancesMetaData(std::uint64_t i, std::uint64_t j) const {
    return columnAt(impedances, i, j);
}

const EisDataset::Track& EisDataset::getPathMetaData(std::uint64_t i, std::uint64_t j) const {
    return columnAt(paths, i, j);
}

const EisDataset::Track& EisDataset::getAsyncPathData(std::uint64_t i, std::uint64_t j) const {
    return columnAt(asyncPaths, i, j);
}

const EisDataset::Track& EisDataset::getPotentiostatsMetaData(std::uint64_t i, std::uint64_t j) const {
    return columnAt(potentiostats, i, j);
}

// Column pathDcIndex of path entry i, which findPositions always sets to the first column.
const EisDataset::Track& EisDataset::getPathDcValues(std::uint64_t i) const {
    return columnAt(paths, i, static_cast<std::uint64_t>(pathDcIndex));
}

const EisDataset::TrackWave& EisDataset::getPathWaves(std::uint64_t i) const {
    const TrackWave* waves = entryAt(pathWaves, i);
    return waves != nullptr ? *waves : EMPTY_TRACKWAVE;
}

// Turns a stored wave id into an integer; NaN, infinity and magnitudes beyond the limit give -1.
std::int64_t EisDataset::waveIdFromValue(double value) {
    // Far beyond any wave count, and small enough to convert exactly.
    constexpr double LIMIT = 9.0e15;
    // 9.0e15 lies below 2^53, so every integer up to it is exactly representable as a double and
    // the cast cannot overflow.
    if (!std::isfinite(value) || std::fabs(value) > LIMIT) {
        return -1;
    }
    // Rounds half away from zero: 2.5 gives 3, 2.4 gives 2, and -1 stays -1, which callers treat
    // as having no wave.
    return static_cast<std::int64_t>(std::round(value));
}

// Without a wave id column, or for a row beyond the stored ids, the row number itself is taken as
// the id.
std::int64_t EisDataset::getWaveIdForRow(std::uint64_t row) const {
    const Track& ids = getWaveIds();
    if (waveIdIndex < 0 || row >= ids.size()) {
        return static_cast<std::int64_t>(row);
    }
    return waveIdFromValue(ids[row]);
}

// The row's wave id indexes the wave list of path `pathIndex`; a negative id or one beyond the
// list gives EMPTY_TRACK.
const EisDataset::Track& EisDataset::getWaveForRow(std::uint64_t pathIndex, std::uint64_t row) const {
    if (pathIndex >= pathWaves.size()) {
        return EMPTY_TRACK;
    }
    const TrackWave& waves = pathWaves[pathIndex];
    const std::int64_t id = getWaveIdForRow(row);
    return id >= 0 && static_cast<std::uint64_t>(id) < waves.size() ? waves[static_cast<std::size_t>(id)]
                                                                    : EMPTY_TRACK;
}

// The same lookup through the view of `pathName`; an unknown name reaches INVALID_PATH, whose wave
// list is empty.
const EisDataset::Track& EisDataset::getWaveForRow(const std::string& pathName, std::uint64_t row) const {
    const TrackWave& waves = getPathData(pathName).getWaves();
    const std::int64_t id = getWaveIdForRow(row);
    return id >= 0 && static_cast<std::uint64_t>(id) < waves.size() ? waves[static_cast<std::size_t>(id)]
                                                                    : EMPTY_TRACK;
}

// Synchronous paths are keyed by name, async paths by their translated URI.
const EisDataset::PathData& EisDataset::getPathData(const std::string& name) const {
    const auto found = pathsData.find(name);
    return found == pathsData.end() ? INVALID_PATH : found->second;
}

// Names in the map's iteration order, async paths included.
std::vector<std::string> EisDataset::getPathsDimensions() const {
    std::vector<std::string> names;
    names.reserve(pathsData.size());
    for (const auto& [name, view] : pathsData) {
        names.push_back(name);
    }
    return names;
}

// The first potentiostat by URI order, or INVALID_POTENTIOSTAT when there is none.
const EisDataset::PotentiostatData& EisDataset::getPotentiostatData() const {
    return potentiostatsData.empty() ? INVALID_POTENTIOSTAT : potentiostatsData.begin()->second;
}

const EisDataset::PotentiostatData& EisDataset::getPotentiostatData(const std::string& identifier) const {
    const auto found = potentiostatsData.find(identifier);
    return found == potentiostatsData.end() ? INVALID_POTENTIOSTAT : found->second;
}

std::vector<std::string> EisDataset::getPotentiostatsIdentifiers() const {
    std::vector<std::string> identifiers;
    identifiers.reserve(potentiostatsData.size());
    for (const auto& [identifier, view] : potentiostatsData) {
        identifiers.push_back(identifier);
    }
    return identifiers;
}

const EisDataset::ImpedanceData& EisDataset::getImpedanceData() const {
    return impedancesData.empty() ? INVALID_IMPEDANCE_DATA : impedancesData.begin()->second;
}

// Both names must match the translated numerator and denominator exactly, in that order.
const EisDataset::ImpedanceData& EisDataset::getImpedanceData(const std::string& numerator,
                                                              const std::string& denominator) const {
    return firstImpedance(impedancesData, [&](const DimensionPair& key, const ImpedanceData&) {
        return key.first == numerator && key.second == denominator;
    });
}

// The first impedance in map order that has `dimension` on either side.
const EisDataset::ImpedanceData& EisDataset::getImpedanceData(const std::string& dimension) const {
    return firstImpedance(impedancesData, [&](const DimensionPair& key, const ImpedanceData&) {
        return key.first == dimension || key.second == dimension;
    });
}

// Matches the impedance name, which is not part of the map's key, so the search is linear.
const EisDataset::ImpedanceData& EisDataset::getImpedanceDataByName(const std::string& impedanceName) const {
    return firstImpedance(impedancesData, [&](const DimensionPair&, const ImpedanceData& data) {
        return data.getImpedanceName() == impedanceName;
    });
}

std::vector<EisDataset::DimensionPair> EisDataset::getImpedancesDimensions() const {
    std::vector<DimensionPair> keys;
    keys.reserve(impedancesData.size());
    for (const auto& [key, view] : impedancesData) {
        keys.push_back(key);
    }
    return keys;
}

std::vector<std::string> EisDataset::getImpedancesNames() const {
    std::vector<std::string> names;
    names.reserve(impedancesData.size());
    for (const auto& [key, view] : impedancesData) {
        names.push_back(view.getImpedanceName());
    }
    return names;
}

// Full header equality, so columns that share only a dimension do not match.
std::int64_t EisDataset::indexOf(const std::vector<ColumnHeader>& columns, const ColumnHeader& column) {
    return firstMatch(columns, [&](const ColumnHeader& c) { return c == column; });
}

// Matches on the dimension alone and returns the first such column, or -1.
std::int64_t EisDataset::indexOfDimension(const std::vector<ColumnHeader>& columns,
                                          const std::string& dimension) {
    return firstMatch(columns, [&](const ColumnHeader& c) { return c.dimension == dimension; });
}

std::int64_t EisDataset::indexOfColumnHeaderInHeaderVector(const ColumnHeader& column,
                                                           const std::vector<ColumnHeader>& columns) const {
    return indexOf(columns, column);
}

// Whole-header equality, not only the URI the name suggests.
std::int64_t
EisDataset::indexOfDataHeaderWithUriInHeaderVector(const PathDataHeader& path,
                                                   const std::vector<PathDataHeader>& list) const {
    const auto found = std::find(list.begin(), list.end(), path);
    return found == list.end() ? -1 : static_cast<std::int64_t>(found - list.begin());
}

std::int64_t EisDataset::indexOfImpedance(const ImpedanceDataHeader& impedance) const {
    return firstMatch(header.impedances, [&](const ImpedanceDataHeader& i) { return i == impedance; });
}

namespace {

// A path without a column at the DC position has no DC dimension to match, rather than being an error.
std::int64_t indexOfDcDimension(const std::vector<PathDataHeader>& paths, std::int64_t dcIndex,
                                const std::string& dimension) {
    return firstMatch(paths, [&](const PathDataHeader& p) {
        const ColumnHeader* dc = entryAt(p.columns, static_cast<std::uint64_t>(dcIndex));
        return dc != nullptr && dc->dimension == dimension;
    });
}

} // namespace

std::int64_t EisDataset::indexOfPathDimension(const std::string& dimension) const {
    return indexOfDcDimension(header.paths, pathDcIndex, dimension);
}

std::int64_t EisDataset::indexOfAsyncPathDimension(const std::string& dimension) const {
    return indexOfDcDimension(header.async_paths, pathDcIndex, dimension);
}

std::int64_t EisDataset::findIndexOfColumInMeta(const std::string& dimension) const {
    return indexOfDimension(header.columns, dimension);
}

std::int64_t EisDataset::findIndexOfColumInImpedance(const std::string& dimension) const {
    // Only the first impedance header is searched; without impedances the result is -1.
    return header.impedances.empty() ? -1 : indexOfDimension(header.impedances.front().columns, dimension);
}

std::int64_t EisDataset::findIndexOfColumInPath(const std::string& dimension) const {
    return header.paths.empty() ? -1 : indexOfDimension(header.paths.front().columns, dimension);
}

std::int64_t EisDataset::findIndexOfColumInPotentiostat(const std::string& dimension) const {
    return header.potentiostats.empty() ? -1
                                        : indexOfDimension(header.potentiostats.front().columns, dimension);
}

// ---- rows and shape ------------------------------------------------------------------------------

namespace {

// Appends value j of every entry of `row` to column j of the matching entry; grows what is too small.
bool appendGroup(EisDataset::Block& block, const std::vector<std::vector<double>>& row) {
    // `resized` tells the caller that column objects may have moved, so the views referring to
    // them must be rebuilt.
    bool resized = false;
    // A group with more entries than the block gains new entries, which start with no columns.
    if (block.size() < row.size()) {
        block.resize(row.size());
        resized = true;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        // New columns start empty and so hold only values from this row on, shorter than older
        // columns; e.g. two columns of 5 values plus a row of three values give lengths 6, 6 and
        // 1.
        if (block[i].size() < row[i].size()) {
            block[i].resize(row[i].size());
            resized = true;
        }
        for (std::size_t j = 0; j < row[i].size(); ++j) {
            block[i][j].push_back(row[i][j]);
        }
    }
    return resized;
}

} // namespace

// Appends one live row to every group, maps its wave onto a local id, and rebuilds the views only
// when storage grew.
void EisDataset::appendDataRow(const LiveDataRowEis& row) {
    bool outdated = appendGroup(impedances, row.getImpedances());
    outdated = appendGroup(paths, row.getPaths()) || outdated;

    const std::vector<std::vector<double>>& waves = row.getPathsWaves();
    const std::vector<double>& values = row.getMeta();
    // A wave id counts as declared only when the row's meta reaches that column.
    const bool declared = waveIdIndex >= 0 && static_cast<std::size_t>(waveIdIndex) < values.size();
    // The next local id follows every wave already held, also those of a merge or of the constructor.
    const std::size_t held = heldWaveCount();
    // Without a declared id, each row is given the number of waves already held, so every row with
    // waves opens a new id.
    const std::int64_t deviceId = declared ? waveIdFromValue(values[static_cast<std::size_t>(waveIdIndex)])
                                           : static_cast<std::int64_t>(held);
    // Growing the outer list can move the existing wave lists, which PathData views refer to.
    if (!waves.empty() && pathWaves.size() < waves.size()) {
        pathWaves.resize(waves.size());
        outdated = true;
    }
    // Stays -1 for a row whose id is invalid, or new but without any wave; such rows reach no
    // wave.
    std::int64_t localId = -1;
    if (deviceId >= 0) {
        // A device id seen before reuses its local id, and the waves of this row are not stored
        // again.
        if (const auto known = waveIdMap.find(deviceId); known != waveIdMap.end()) {
            localId = known->second;
        } else if (std::any_of(waves.begin(), waves.end(), [](const Track& wave) { return !wave.empty(); })) {
            // A new device id with at least one non-empty wave gets the next local position.
            // Example: two waves held and device id 17 new: every list is padded to 2, gets one
            // wave at position 2, and 17 maps to 2.
            localId = static_cast<std::int64_t>(held);
            waveIdMap.emplace(deviceId, localId);
            // Every list gets exactly one wave at the new id, so all lists stay aligned on it.
            for (std::size_t p = 0; p < pathWaves.size(); ++p) {
                pathWaves[p].resize(held);
                pathWaves[p].push_back(p < waves.size() ? waves[p] : Track());
            }
        }
    }

    outdated = appendGroup(asyncPaths, row.getAsyncPaths()) || outdated;
    outdated = appendGroup(potentiostats, row.getPotentiostats()) || outdated;

    if (meta.size() < values.size()) {
        meta.resize(values.size());
        outdated = true;
    }
    // The wave id column stores the local id, not the device's, so later lookups index the wave
    // lists directly.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const bool isWaveId = waveIdIndex >= 0 && i == static_cast<std::size_t>(waveIdIndex);
        meta[i].push_back(isWaveId ? static_cast<double>(localId) : values[i]);
    }
    // The row count follows the first meta column, however long the other columns are.
    if (!meta.empty()) {
        rowCount = meta.front().size();
    }
    if (outdated) {
        createHelperObjects();
    }
}

// The longest wave list, since lists of paths that had no wave at some id may be shorter.
std::size_t EisDataset::heldWaveCount() const {
    std::size_t held = 0;
    for (const TrackWave& list : pathWaves) {
        held = std::max(held, list.size());
    }
    return held;
}

// True when every group holds at least the entries and columns its header names, every column of
// meta and of the blocks, extra ones included, is exactly rowCount long, and no wave list is
// longer than rowCount.
bool EisDataset::hasConsistentShape() const {
    const auto covers = [](const Block& block, const auto& headers) {
        if (block.size() < headers.size()) {
            return false;
        }
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (block[i].size() < headers[i].columns.size()) {
                return false;
            }
        }
        return true;
    };
    // Only the number of wave lists is checked against the paths here, not their contents.
    if (meta.size() < header.columns.size() || !covers(impedances, header.impedances) ||
        !covers(paths, header.paths) || pathWaves.size() < header.paths.size() ||
        !covers(asyncPaths, header.async_paths) || !covers(potentiostats, header.potentiostats)) {
        return false;
    }
    const auto rowsLong = [this](const Track& column) {
        return column.size() == rowCount;
    };
    if (!std::all_of(meta.begin(), meta.end(), rowsLong)) {
        return false;
    }
    for (const Block* block : {&impedances, &paths, &asyncPaths, &potentiostats}) {
        for (const std::vector<Track>& entry : *block) {
            if (!std::all_of(entry.begin(), entry.end(), rowsLong)) {
                return false;
            }
        }
    }
    return std::all_of(pathWaves.begin(), pathWaves.end(),
                       [this](const TrackWave& waves) { return waves.size() <= rowCount; });
}

// ---- merge ---------------------------------------------------------------------------------------

void EisDataset::appendColumnsByHeader(const std::vector<ColumnHeader>& columns, std::vector<Track>& values,
                                       const std::vector<ColumnHeader>& otherColumns,
                                       const std::vector<Track>& otherValues) {
    // For each of our columns, values of the first equal column of `other` are appended; our
    // columns with no counterpart keep their length.
    for (std::size_t n = 0; n < columns.size(); ++n) {
        const std::int64_t k = indexOf(otherColumns, columns[n]);
        if (k < 0) {
            // Not reached through append, which checks every column list first.
            std::cerr << "header mismatch" << std::endl;
            continue;
        }
        // at() throws std::out_of_range where either value list is shorter than its header; append
        // checks the shapes first.
        const Track& source = otherValues.at(static_cast<std::size_t>(k));
        Track& target = values.at(n);
        target.insert(target.end(), source.begin(), source.end());
    }
}

// Paths are paired by equal header, not by position, and a path with no counterpart is left as it
// is.
void EisDataset::appendPathsByHeader(const std::vector<PathDataHeader>& list, Block& values,
                                     const std::vector<PathDataHeader>& otherList, const Block& otherValues) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto found = std::find(otherList.begin(), otherList.end(), list[i]);
        if (found == otherList.end()) {
            continue;
        }
        const auto j = static_cast<std::size_t>(found - otherList.begin());
        appendColumnsByHeader(list[i].columns, values.at(i), found->columns, otherValues.at(j));
    }
}

// Group counts must match, impedances and potentiostats position by position, and both path lists
// exactly; meta columns are not compared here.
bool EisDataset::mergeableWith(const EisDataset& other) const {
    const LiveDataHeaderEis& a = header;
    const LiveDataHeaderEis& b = other.header;
    if (a.impedances.size() != b.impedances.size() || a.paths.size() != b.paths.size() ||
        a.async_paths.size() != b.async_paths.size() || a.potentiostats.size() != b.potentiostats.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.impedances.size(); ++i) {
        if (!(a.impedances[i] == b.impedances[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.potentiostats.size(); ++i) {
        // Potentiostats need the same URI and the same columns in the same order.
        if (a.potentiostats[i].uri != b.potentiostats[i].uri ||
            !sameColumns(a.potentiostats[i].columns, b.potentiostats[i].columns)) {
            return false;
        }
    }
    return a.paths == b.paths && a.async_paths == b.async_paths;
}

// Merges the rows of `toAppend` behind this dataset's rows and returns whether anything was taken
// over; every path ends with the views rebuilt.
bool EisDataset::append(const EisDataset& toAppend, double timeOffset) {
    if (&toAppend == this) {
        // Columns appended to themselves would be read while they grow.
        const EisDataset copy(*this);
        return append(copy, timeOffset);
    }
    // A dataset without rows or meta adds nothing.
    if (toAppend.getRowCount() == 0 || toAppend.meta.empty()) {
        createHelperObjects();
        return false;
    }
    // An empty dataset takes over a dataset it cannot merge with, as a copy; a non-empty one
    // refuses.
    if (!mergeableWith(toAppend)) {
        if (getRowCount() != 0) {
            createHelperObjects();
            return false;
        }
        *this = toAppend;
        return true;
    }
    // Impedance and meta columns are not part of the group identity: each must find its counterpart, or
    // the merge would leave columns of unequal length.
    bool columnsFit = coveredBy(header.columns, toAppend.header.columns);
    // std::find always succeeds here: mergeableWith proved impedance header i equal to the other
    // dataset's header i.
    for (std::size_t i = 0; columnsFit && i < header.impedances.size(); ++i) {
        const auto partner = std::find(toAppend.header.impedances.begin(), toAppend.header.impedances.end(),
                                       header.impedances[i]);
        columnsFit = coveredBy(header.impedances[i].columns, partner->columns);
    }
    // A header mismatch is reported before a shape problem.
    const char* refusal = !columnsFit ? "header mismatch"
                          : !hasConsistentShape() || !toAppend.hasConsistentShape()
                              ? "cannot append: the data does not have the shape its header describes"
                              : nullptr;
    if (refusal != nullptr) {
        std::cerr << refusal << std::endl;
        createHelperObjects();
        return false;
    }
    // Merged on a copy, so that running out of memory part-way leaves this dataset as it was.
    EisDataset merged(*this);
    merged.mergeRows(toAppend, timeOffset);
    *this = std::move(merged);
    createHelperObjects();
    return true;
}

// Assumes the checks of append: headers mergeable, every column of ours has a counterpart, both
// shapes consistent.
void EisDataset::mergeRows(const EisDataset& other, double timeOffset) {
    // The row count before the merge, where the rows of `other` begin.
    const std::size_t r1 = rowCount;
    mergeIncludedDatasets(other);
    // The longest list, not only the first path's: shifted ids must miss every wave already held.
    const std::size_t waveOffset = heldWaveCount();
    // Datasets of different kinds are labelled as combined ones.
    if (header.measurement_type != other.header.measurement_type) {
        header.measurement_type = "EIS Combined";
    }
    if (header.measurement_type_short != other.header.measurement_type_short) {
        header.measurement_type_short = "EIS";
    }
    for (std::size_t i = 0; i < header.impedances.size(); ++i) {
        // Found for every i, as mergeableWith proved the headers equal position by position.
        const auto partner =
            std::find(other.header.impedances.begin(), other.header.impedances.end(), header.impedances[i]);
        const auto k = static_cast<std::size_t>(partner - other.header.impedances.begin());
        appendColumnsByHeader(header.impedances[i].columns, impedances.at(i), partner->columns,
                              other.impedances.at(k));
    }
    appendPathsByHeader(header.paths, paths, other.header.paths, other.paths);
    // Each path's waves of `other` are placed behind waveOffset. Example: our lists hold 3 and 5
    // waves, so the offset is 5; the first list is padded with two empty waves and wave 0 of
    // `other` lands at 5 in both.
    for (std::size_t p = 0; p < header.paths.size(); ++p) {
        const auto partner = std::find(other.header.paths.begin(), other.header.paths.end(), header.paths[p]);
        const TrackWave& source =
            other.pathWaves.at(static_cast<std::size_t>(partner - other.header.paths.begin()));
        // Aligned on the offset, so that shifted ids find their waves in every path.
        pathWaves.at(p).resize(waveOffset);
        pathWaves.at(p).insert(pathWaves.at(p).end(), source.begin(), source.end());
    }
    appendPathsByHeader(header.async_paths, asyncPaths, other.header.async_paths, other.asyncPaths);
    // Potentiostats are paired by position, since mergeableWith proved the same URI and columns at
    // each.
    for (std::size_t i = 0; i < header.potentiostats.size(); ++i) {
        appendColumnsByHeader(header.potentiostats[i].columns, potentiostats.at(i),
                              other.header.potentiostats[i].columns, other.potentiostats.at(i));
    }
    appendColumnsByHeader(header.columns, meta, other.header.columns, other.meta);
    // The new row count, taken from the first meta column after the merge.
    const std::size_t rows = meta.empty() ? 0 : meta.front().size();

    // Times of the appended rows continue from our last time plus timeOffset: last time 120,
    // offset 5 and appended times 0 and 10 give 125 and 135. Nothing is shifted when this dataset
    // had no rows.
    if (timeIndex >= 0 && r1 != 0 && meta.at(static_cast<std::size_t>(timeIndex)).size() > r1) {
        Track& time = meta[static_cast<std::size_t>(timeIndex)];
        const double shift = timeOffset + time[r1 - 1];
        for (std::size_t r = r1; r < time.size(); ++r) {
            time[r] += shift;
        }
    }
    // Appended wave ids move by the offset so they reach the waves placed behind it; -1 stays, as
    // such rows have no wave.
    if (waveOffset != 0 && waveIdIndex >= 0 && static_cast<std::size_t>(waveIdIndex) < meta.size() &&
        meta[static_cast<std::size_t>(waveIdIndex)].size() > r1) {
        Track& ids = meta[static_cast<std::size_t>(waveIdIndex)];
        for (std::size_t r = r1; r < ids.size(); ++r) {
            if (ids[r] >= 0.0) {
                ids[r] += static_cast<double>(waveOffset);
            }
        }
    }
    // Columns beyond the header's (they reach no view) get NaN cells, so every column stays rows long.
    for (Block* block : {&impedances, &paths, &asyncPaths, &potentiostats}) {
        for (std::vector<Track>& entry : *block) {
            for (Track& column : entry) {
                // resize with max never shortens a column, it only fills it with NaN up to the new
                // row count.
                column.resize(std::max(column.size(), rows), NO_VALUE);
            }
        }
    }
    for (Track& column : meta) {
        column.resize(std::max(column.size(), rows), NO_VALUE);
    }
    // Set after the padding, so the row count matches every column hasConsistentShape checks.
    rowCount = rows;
}
