/*
 * Implements the DC dataset's queries and its two ways of growing: appending one row to every
 * track, and merging a whole second dataset after its rows. Columns are found by linear search
 * over the header, and the first match wins. A merge sorts copies of both column lists to split
 * them into shared and one-sided columns, and pairs duplicated headers by occurrence. It pads
 * missing cells with NaN and shifts the appended time axis. append checks both shapes before
 * anything changes, and undoes a partial merge when memory runs out.
 */
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <algorithm>
#include <iterator>
#include <limits>

// Static, so getDcTrack can return a reference that stays valid after any dataset is gone.
const DcDataset::Track DcDataset::EMPTY_TRACK{};

namespace {

// Marks cells that have no measured value, and the first time value of a dataset without rows.
constexpr double FILL_VALUE = std::numeric_limits<double>::quiet_NaN();

// Index of the first column satisfying `match`, as a signed number so that -1 can mean none.
template <typename Match> std::int64_t firstColumn(const std::vector<ColumnHeader>& columns, Match match) {
    const auto found = std::find_if(columns.begin(), columns.end(), match);
    return found == columns.end() ? -1 : static_cast<std::int64_t>(found - columns.begin());
}

// Position of the n-th (from 0) column equal to `column`; duplicated headers pair up by occurrence.
std::size_t occurrencePosition(const std::vector<ColumnHeader>& columns, const ColumnHeader& column,
                               std::size_t occurrence) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The post-decrement counts down across matches. With occurrence 1 and the column at
        // positions 2 and 5, the first match turns 1 into 0 and is skipped; the second match finds
        // 0 and returns 5.
        if (columns[i] == column && occurrence-- == 0) {
            return i;
        }
    }
    return columns.size(); // not reached: the column lists come from fillVectors over these very columns
}

// Geometric growth, so that repeated merges into one dataset stay linear overall.
void reserveFor(DcDataset::Track& track, std::size_t extra) {
    // Example: with size and capacity 10 and extra 3, needed is 13, so capacity becomes max(20,
    // 13) = 20.
    const std::size_t needed = track.size() + extra;
    if (track.capacity() < needed) {
        track.reserve(std::max(2 * track.capacity(), needed));
    }
}

} // namespace

DcDataset::DcDataset() : DataSet(JobInfo()) {}

DcDataset::DcDataset(LiveDataHeader&& header, JobInfo&& jobInfo, std::vector<Track>&& tracks)
    : DataSet(std::move(jobInfo)), header(std::move(header)), tracks(std::move(tracks)) {}

std::uint64_t DcDataset::getRowCount() const {
    // Track 0 stands for the row count; the other tracks are taken to be as long, which
    // hasConsistentShape checks.
    return tracks.empty() ? 0 : tracks.front().size();
}

DatasetInfo DcDataset::getInfo() const {
    DatasetInfo info;
    info.type = DatasetType::DC;
    info.job_type = header.measurement_type;
    info.job_type_short = header.measurement_type_short;
    info.num_rows = getRowCount();
    // The first value of track 0, the time axis; NaN when there is no track or no row.
    info.first_time_value = tracks.empty() || tracks.front().empty() ? FILL_VALUE : tracks.front().front();
    info.jobInfo = getJobInfo();
    return info;
}

std::int64_t DcDataset::indexOf(const ColumnHeader& columnHeader) const {
    return firstColumn(header.columns, [&](const ColumnHeader& column) { return column == columnHeader; });
}

std::int64_t DcDataset::indexOfDimension(std::string_view dimensionName) const {
    return firstColumn(header.columns,
                       [&](const ColumnHeader& column) { return column.dimension == dimensionName; });
}

std::int64_t DcDataset::indexOfUrn(std::string_view urn) const {
    return firstColumn(header.columns, [&](const ColumnHeader& column) { return column.urn == urn; });
}

const DcDataset::Track& DcDataset::getDcTrack(std::string_view dimension) const {
    const std::int64_t position = indexOfDimension(dimension);
    // A column without a track (a dataset built with too few) has no values either.
    if (position < 0 || static_cast<std::size_t>(position) >= tracks.size()) {
        return EMPTY_TRACK;
    }
    return tracks[static_cast<std::size_t>(position)];
}

void DcDataset::appendDataRow(const std::vector<double>& row) {
    // Room first: running out of memory half-way along the row would leave the tracks uneven.
    for (Track& track : tracks) {
        reserveFor(track, 1);
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Position i of the row goes to track i. With three tracks, row {1, 2} appends 1, 2 and
        // NaN, and row {1, 2, 3, 4} drops the 4.
        tracks[i].push_back(i < row.size() ? row[i] : FILL_VALUE);
    }
}

std::vector<std::string> DcDataset::getDcDimensions() const {
    std::vector<std::string> dimensions;
    dimensions.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        dimensions.push_back(header.columns.at(i).dimension);
    }
    return dimensions;
}

std::map<std::string, std::reference_wrapper<const DcDataset::Track>> DcDataset::getDcTracks() const {
    std::map<std::string, std::reference_wrapper<const Track>> named;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // emplace leaves an existing key untouched, which is how the first column with a name
        // wins.
        named.emplace(header.columns.at(i).dimension, std::cref(tracks[i]));
    }
    return named;
}

bool DcDataset::hasConsistentShape() const {
    // More columns than tracks, or the reverse, is already inconsistent, whatever the lengths.
    if (tracks.size() != header.columns.size()) {
        return false;
    }
    const std::size_t rows = getRowCount();
    return std::all_of(tracks.begin(), tracks.end(),
                       [rows](const Track& track) { return track.size() == rows; });
}

void DcDataset::fillVectors(const std::vector<ColumnHeader>& first, const std::vector<ColumnHeader>& second,
                            std::vector<ColumnHeader>& onlyFirst, std::vector<ColumnHeader>& onlySecond,
                            std::vector<ColumnHeader>& common) {
    // Copies are sorted because set_intersection and set_difference need sorted input; the
    // callers' lists keep their order. For duplicates, [a, a, b] against [a, c] gives common [a],
    // onlyFirst [a, b] and onlySecond [c].
    std::vector<ColumnHeader> sortedFirst = first;
    std::vector<ColumnHeader> sortedSecond = second;
    std::sort(sortedFirst.begin(), sortedFirst.end());
    std::sort(sortedSecond.begin(), sortedSecond.end());
    std::set_intersection(sortedFirst.begin(), sortedFirst.end(), sortedSecond.begin(), sortedSecond.end(),
                          std::back_inserter(common));
    std::set_difference(sortedFirst.begin(), sortedFirst.end(), sortedSecond.begin(), sortedSecond.end(),
                        std::back_inserter(onlyFirst));
    std::set_difference(sortedSecond.begin(), sortedSecond.end(), sortedFirst.begin(), sortedFirst.end(),
                        std::back_inserter(onlySecond));
}

bool DcDataset::append(const DcDataset& toAppend, double timeOffset) {
    if (&toAppend == this) {
        // Appending tracks to themselves would read them while they grow.
        const DcDataset copy(*this);
        return append(copy, timeOffset);
    }
    // Checked before anything changes, so a refused merge leaves this dataset as it was.
    if (!toAppend.hasConsistentShape()) {
        return false;
    }
    const std::size_t r1 = getRowCount();
    if (r1 == 0) {
        // Copied whole before anything is replaced: running out of memory leaves this dataset as it was.
        *this = DcDataset(toAppend);
        // timeOffset plays no part on this path: the taken-over time values stay as they were, and
        // everything the dataset base holds is replaced too.
        return true;
    }
    // Checked only now: an empty dataset is replaced whole, so its shape did not matter.
    if (!hasConsistentShape()) {
        return false;
    }
    // What the merge changes, noted so that running out of memory part-way can put it back. The merge only
    // adds to the included-dataset list, so its old length is enough.
    const std::size_t oldColumns = header.columns.size();
    const std::size_t oldIncluded = includedDatasets.size();
    std::string oldType = header.measurement_type;
    std::string oldTypeShort = header.measurement_type_short;
    try {
        appendRows(toAppend, timeOffset, r1);
    } catch (...) {
        // New columns were only appended after the old ones, so cutting back to the old count
        // removes exactly them. A header may have been pushed before its track was, hence the min
        // on the track side.
        header.columns.erase(header.columns.begin() + static_cast<std::ptrdiff_t>(oldColumns),
                             header.columns.end());
        tracks.erase(tracks.begin() + static_cast<std::ptrdiff_t>(std::min(oldColumns, tracks.size())),
                     tracks.end());
        for (Track& track : tracks) {
            // Old tracks were only ever extended past row r1, so truncating to r1 restores their
            // values.
            track.erase(track.begin() + static_cast<std::ptrdiff_t>(r1), track.end());
        }
        includedDatasets.erase(includedDatasets.begin() + static_cast<std::ptrdiff_t>(oldIncluded),
                               includedDatasets.end());
        header.measurement_type = std::move(oldType);
        header.measurement_type_short = std::move(oldTypeShort);
        // The caller sees the original exception, with this dataset as it was before the call.
        throw;
    }
    return true;
}

void DcDataset::appendRows(const DcDataset& toAppend, double timeOffset, std::size_t r1) {
    // Included datasets are merged first; append's rollback relies on that list only growing.
    mergeIncludedDatasets(toAppend);
    if (header.measurement_type != toAppend.header.measurement_type) {
        // Differing types collapse to the generic names; equal ones are kept.
        header.measurement_type = "DC Combined";
    }
    if (header.measurement_type_short != toAppend.header.measurement_type_short) {
        header.measurement_type_short = "DC";
    }
    const std::size_t r2 = toAppend.getRowCount();

    std::vector<ColumnHeader> onlyHere;
    std::vector<ColumnHeader> onlyThere;
    std::vector<ColumnHeader> common;
    fillVectors(header.columns, toAppend.header.columns, onlyHere, onlyThere, common);

    // Duplicated headers pair up by occurrence, so every column of both sides is used exactly once.
    std::map<ColumnHeader, std::size_t> usedHere;
    std::map<ColumnHeader, std::size_t> usedThere;
    for (const ColumnHeader& column : common) {
        // The maps count how many copies of a header have been placed so far, so the k-th shared
        // copy pairs the k-th occurrence on each side.
        const std::size_t i = occurrencePosition(header.columns, column, usedHere[column]++);
        const std::size_t j = occurrencePosition(toAppend.header.columns, column, usedThere[column]++);
        const Track& source = toAppend.tracks[j];
        reserveFor(tracks[i], source.size());
        tracks[i].insert(tracks[i].end(), source.begin(), source.end());
    }
    for (const ColumnHeader& column : onlyHere) {
        // The count continues from the shared loop. A header occurring twice here and once there
        // therefore places its second occurrence among the padded ones.
        const std::size_t i = occurrencePosition(header.columns, column, usedHere[column]++);
        reserveFor(tracks[i], r2);
        tracks[i].insert(tracks[i].end(), r2, FILL_VALUE);
    }
    for (const ColumnHeader& column : onlyThere) {
        const std::size_t j = occurrencePosition(toAppend.header.columns, column, usedThere[column]++);
        const Track& source = toAppend.tracks[j];
        Track track;
        track.reserve(r1 + source.size());
        track.insert(track.end(), r1, FILL_VALUE);
        track.insert(track.end(), source.begin(), source.end());
        // The header is pushed before its track, which append's rollback allows for with its min.
        header.columns.push_back(column);
        tracks.push_back(std::move(track));
    }

    // Track 0 is taken as the time axis. It is fetched only after the pushes above, since they may
    // move the tracks.
    Track& time = tracks.front();
    // False when toAppend had no rows, leaving nothing to shift; r1 is above zero here, so r1 - 1
    // indexes this dataset's last time.
    if (time.size() > r1) {
        // Example: a last time of 10.0 and timeOffset 0.5 give shift 10.5, so appended times 0.0
        // and 1.0 become 10.5 and 11.5.
        const double shift = time[r1 - 1] + timeOffset;
        for (std::size_t k = r1; k < time.size(); ++k) {
            time[k] += shift;
        }
    }
}
