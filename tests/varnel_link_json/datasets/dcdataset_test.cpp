/*
 * Tests DcDataset: building it from a header, job info and tracks; lookups by header, dimension
 * and urn; appending rows; the static fillVectors split; and merging one dataset into another with
 * append. The global operator new and delete forms are replaced by a counter-driven allocator, so
 * a test can make the nth allocation throw std::bad_alloc. Those tests then check that
 * appendDataRow and append leave the receiver exactly as it was. makeDataset builds datasets in a
 * single call, and sameValues compares tracks that hold NaN padding.
 */
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// Allocation failure on demand, for the merge's behaviour when memory runs out part-way. Every plain
// form is replaced so that allocation and release always pair up (also under the address sanitizer).
namespace {
// Counts the allocations this thread may still make before one throws. Because it is thread_local,
// only allocations on the thread that armed it are counted.
thread_local long allocationsBeforeFailure = -1; // negative: never fail

void* allocate(std::size_t size) {
    // The failure is one-shot: the counter drops back to -1 before throwing. Setting it to 2 lets
    // two allocations through (2→1→0), and the third throws.
    if (allocationsBeforeFailure == 0) {
        allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) {
        --allocationsBeforeFailure;
    }
    // malloc(0) may return null, so at least one byte is requested. A null result then means real
    // exhaustion, which must surface as bad_alloc.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The nothrow forms share the same counter and turn an injected or real failure into a null
// return.
void* allocateNoThrow(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size);
}
// Every delete form, sized and nothrow ones included, ignores its extra argument and frees, since
// every allocation above came from malloc.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace {

using Tracks = std::vector<std::vector<double>>;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The job id defaults to empty. The header is made from the measurement type, its short form and
// the columns.
DcDataset makeDataset(std::string type, std::string shortType, std::vector<ColumnHeader> columns,
                      Tracks tracks, std::string jobId = {}) {
    JobInfo info;
    info.job_id = std::move(jobId);
    return DcDataset(LiveDataHeader(std::move(type), std::move(shortType), std::move(columns)),
                     std::move(info), std::move(tracks));
}

// NaN-aware comparison of whole tracks.
bool sameValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    if (actual.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // NaN never compares equal, so two NaNs at the same position count as a match. Without
        // this, the NaN padding left by merges and short rows could not be checked.
        if (!(actual[i] == expected[i] || (std::isnan(actual[i]) && std::isnan(expected[i])))) {
            return false;
        }
    }
    return true;
}

const ColumnHeader T("Time", "s");
const ColumnHeader E("Potential", "V", "urn:we");
const ColumnHeader I("Current", "A", "urn:we");

// A default-built dataset must answer every lookup with -1 or an empty result. Its getDcTrack
// returns the shared static EMPTY_TRACK, checked by address.
TEST(DcDataset, EmptyDatasetAnswersEveryLookupWithNothing) {
    const DcDataset empty;
    EXPECT_EQ(empty.getRowCount(), 0u);
    const DatasetInfo info = empty.getInfo();
    EXPECT_EQ(info.type, DatasetType::DC);
    EXPECT_TRUE(info.job_type.empty());
    EXPECT_EQ(info.num_rows, 0u);
    // The bit pattern is compared, not just isnan, so the exact NaN stored as the first time value
    // is pinned.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(info.first_time_value), 0x7FF8000000000000u);
    EXPECT_TRUE(empty.getDcDimensions().empty());
    EXPECT_TRUE(empty.getDcTracks().empty());
    EXPECT_EQ(empty.indexOf(T), -1);
    EXPECT_EQ(empty.indexOfDimension("Time"), -1);
    EXPECT_EQ(empty.indexOfUrn(""), -1);
    EXPECT_EQ(&empty.getDcTrack("Time"), &DcDataset::EMPTY_TRACK);

    // With columns but empty tracks there is no first time sample, so first_time_value stays NaN.
    const DcDataset noRows = makeDataset("cv", "CV", {T, E}, {{}, {}});
    EXPECT_EQ(noRows.getRowCount(), 0u);
    EXPECT_TRUE(std::isnan(noRows.getInfo().first_time_value));
}

TEST(DcDataset, LookupsFindTheFirstExactMatch) {
    const ColumnHeader currentMilli("Current", "mA", "urn:we");
    DcDataset dataset = makeDataset("cv", "CV", {T, I, currentMilli}, {{0, 1}, {2, 3}, {4, 5}}, "job-7");
    EXPECT_EQ(dataset.indexOf(currentMilli), 2);
    EXPECT_EQ(dataset.indexOf(ColumnHeader("Current", "A", "urn:other")), -1);
    EXPECT_EQ(dataset.indexOfDimension("Current"), 1);
    EXPECT_EQ(dataset.indexOfDimension("current"), -1);
    EXPECT_EQ(dataset.indexOfUrn("urn:we"), 1);
    EXPECT_EQ(dataset.getDcTrack("Current"), (std::vector<double>{2, 3}));
    EXPECT_EQ(dataset.getDcDimensions(), (std::vector<std::string>{"Time", "Current", "Current"}));
    // getDcTracks is keyed by dimension, so the two "Current" columns collapse to one entry. That
    // entry points at the first of them, and the address check shows it refers into the dataset's
    // own tracks.
    const auto named = dataset.getDcTracks();
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(&named.at("Current").get(), &dataset.getTracks()[1]);

    const DatasetInfo info = dataset.getInfo();
    EXPECT_EQ(info.job_type, "cv");
    EXPECT_EQ(info.job_type_short, "CV");
    EXPECT_EQ(info.num_rows, 2u);
    EXPECT_EQ(info.first_time_value, 0.0);
    EXPECT_EQ(info.jobInfo.job_id, "job-7");
}

// Three columns but one track: columns past the last track read as EMPTY_TRACK. appendDataRow
// fills only existing tracks, so 3 and 4 are dropped, and getDcDimensions lists only columns that
// have a track.
TEST(DcDataset, ColumnsWithoutTracksAreNeverReadPastTheLastTrack) {
    DcDataset dataset = makeDataset("cv", "CV", {T, E, I}, {{0, 1}});
    EXPECT_EQ(&dataset.getDcTrack("Current"), &DcDataset::EMPTY_TRACK);
    dataset.appendDataRow({2, 3, 4});
    EXPECT_EQ(dataset.getTracks(), (Tracks{{0, 1, 2}}));
    EXPECT_EQ(dataset.getDcDimensions(), (std::vector<std::string>{"Time"}));

    // With more tracks than columns, getDcDimensions throws std::out_of_range.
    const DcDataset moreTracks = makeDataset("cv", "CV", {T}, {{0}, {1}});
    EXPECT_THROW(moreTracks.getDcDimensions(), std::out_of_range);
}

// Each appended row adds exactly one value to every track: values past the track count are
// dropped, and missing ones become NaN.
TEST(DcDataset, AppendedRowsKeepTheDatasetRectangular) {
    DcDataset dataset = makeDataset("cv", "CV", {T, E, I}, {{}, {}, {}});
    dataset.appendDataRow({0, 1, 2});
    dataset.appendDataRow({1, 5, 6, 99}); // surplus dropped
    dataset.appendDataRow({2});           // missing values are NaN
    EXPECT_EQ(dataset.getRowCount(), 3u);
    EXPECT_TRUE(dataset.hasConsistentShape());
    EXPECT_TRUE(sameValues(dataset.getTracks()[0], {0, 1, 2}));
    EXPECT_TRUE(sameValues(dataset.getTracks()[1], {1, 5, NaN}));
    EXPECT_TRUE(sameValues(dataset.getTracks()[2], {2, 6, NaN}));
}

// fillVectors sorts both inputs and pairs equal headers one occurrence at a time, like a multiset
// intersection. a appears three times against one and b once against two, so common gets one a and
// one b. The leftovers are two a and d on the first side, and c and one b on the second. The
// preset "kept" entry survives, so results are appended rather than replacing the output vectors.
TEST(DcDatasetFillVectors, SplitsAsSortedMultisets) {
    const ColumnHeader a("a", "1", "u1"), b("b", "1", "u1"), c("a", "1", "u0"), d("a", "2", "u1");
    std::vector<ColumnHeader> onlyFirst{ColumnHeader("kept", "", "")}, onlySecond, common;
    DcDataset::fillVectors({a, b, a, d, a}, {c, a, b, b}, onlyFirst, onlySecond, common);
    // order: urn, then dimension, then unit
    EXPECT_EQ(common, (std::vector<ColumnHeader>{a, b}));
    // Within onlyFirst, a sorts before d because unit "1" sorts before "2".
    EXPECT_EQ(onlyFirst, (std::vector<ColumnHeader>{ColumnHeader("kept", "", ""), a, a, d}));
    // c sorts before b because urn "u0" sorts before "u1".
    EXPECT_EQ(onlySecond, (std::vector<ColumnHeader>{c, b}));
}

// An empty receiver takes the other dataset over whole: its tracks, columns, job info and included
// list, with no time offset applied.
TEST(DcDatasetAppend, EmptyReceiverTakesTheOtherOverWhole) {
    DcDataset target;
    DcDataset first = makeDataset("cv", "CV", {T, E}, {{1, 2}, {3, 4}}, "job-1");
    DcDataset second = makeDataset("cv", "CV", {T, E}, {{0}, {5}}, "job-2");
    // Merging two non-empty datasets gives first a two-entry included list, which target must then
    // inherit.
    first.append(second, 0.0); // gives `first` an included list
    ASSERT_EQ(first.getIncludedDatasets().size(), 2u);

    EXPECT_TRUE(target.append(first, 100.0));
    EXPECT_EQ(target.getTracks(), first.getTracks());
    EXPECT_EQ(target.getHeader().columns, first.getHeader().columns);
    EXPECT_EQ(target.getJobInfo().job_id, "job-1");
    EXPECT_EQ(target.getIncludedDatasets().size(), 2u);

    DcDataset fresh;
    // second has never been merged, so its empty included list is inherited too.
    EXPECT_TRUE(fresh.append(second, 100.0));
    EXPECT_TRUE(fresh.getIncludedDatasets().empty());
    EXPECT_EQ(fresh.getTracks(), (Tracks{{0}, {5}})); // no shift on take-over
}

// The merged columns keep the receiver's order and add the new ones after it. The other's times
// are shifted by the receiver's last time plus the offset: 2 + 0.5 gives 2.5 and 3.5 for times 0
// and 1. Columns missing on one side get NaN for that side's rows.
TEST(DcDatasetAppend, ContinuesTimeAndFillsMissingColumnsWithNaN) {
    DcDataset here = makeDataset("cv", "CV", {T, E}, {{0, 1, 2}, {10, 11, 12}}, "job-A");
    const DcDataset there = makeDataset("cv", "CV", {T, I}, {{0, 1}, {7, 8}}, "job-B");
    EXPECT_TRUE(here.append(there, 0.5));

    EXPECT_EQ(here.getHeader().columns, (std::vector<ColumnHeader>{T, E, I}));
    EXPECT_TRUE(sameValues(here.getTracks()[0], {0, 1, 2, 2.5, 3.5}));
    EXPECT_TRUE(sameValues(here.getTracks()[1], {10, 11, 12, NaN, NaN}));
    EXPECT_TRUE(sameValues(here.getTracks()[2], {NaN, NaN, NaN, 7, 8}));
    EXPECT_TRUE(here.hasConsistentShape());
    // Job info and measurement type stay the receiver's.
    EXPECT_EQ(here.getJobInfo().job_id, "job-A");
    EXPECT_EQ(here.getHeader().measurement_type, "cv");

    // The included list describes the receiver as it was before the merge, then the other dataset
    // unshifted.
    const auto& included = here.getIncludedDatasets();
    ASSERT_EQ(included.size(), 2u);
    EXPECT_EQ(included[0].num_rows, 3u); // described before the merge
    EXPECT_EQ(included[1].num_rows, 2u);
    EXPECT_EQ(included[1].first_time_value, 0.0); // unshifted
    EXPECT_EQ(included[1].jobInfo.job_id, "job-B");
}

// The long and short type names are compared separately. A long type that differs becomes "DC
// Combined", and a short type that differs becomes "DC".
TEST(DcDatasetAppend, DifferingJobTypesAreRenamedSeparately) {
    struct Case {
        const char *type, *shortType, *expectedType, *expectedShort;
    } cases[] = {
        {"cv", "CV", "cv", "CV"},
        {"ramp", "RA", "DC Combined", "DC"},
        {"ramp", "CV", "DC Combined", "CV"},
        {"cv", "RA", "cv", "DC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.shortType);
        DcDataset here = makeDataset("cv", "CV", {T}, {{0}});
        EXPECT_TRUE(here.append(makeDataset(c.type, c.shortType, {T}, {{0}}), 0));
        EXPECT_EQ(here.getHeader().measurement_type, c.expectedType);
        EXPECT_EQ(here.getHeader().measurement_type_short, c.expectedShort);
    }
}

TEST(DcDatasetAppend, DatasetWithoutRowsAddsItsColumnsAndAnEntry) {
    DcDataset here = makeDataset("cv", "CV", {T, E}, {{0, 1}, {2, 3}});
    EXPECT_TRUE(here.append(makeDataset("cv", "CV", {T, I}, {{}, {}}), 10.0));
    EXPECT_TRUE(sameValues(here.getTracks()[0], {0, 1}));
    EXPECT_TRUE(sameValues(here.getTracks()[2], {NaN, NaN}));
    ASSERT_EQ(here.getIncludedDatasets().size(), 2u);
    EXPECT_EQ(here.getIncludedDatasets()[1].num_rows, 0u);
}

// The first append takes A over whole; the later ones record entries for A, B and C. With offset
// 0, B's times 0..2 shift by A's last time 1 to give 1, 2, 3, and C's 0 shifts by 3. The rows add
// up to 2 + 3 + 1 = 6.
TEST(DcDatasetAppend, ThreeDatasetsSumTheirRows) {
    DcDataset merged;
    merged.append(makeDataset("cv", "CV", {T, E}, {{0, 1}, {1, 1}}, "A"), 0);
    merged.append(makeDataset("cv", "CV", {T, E}, {{0, 1, 2}, {2, 2, 2}}, "B"), 0);
    merged.append(makeDataset("cv", "CV", {T, I}, {{0}, {3}}, "C"), 0);
    const auto& included = merged.getIncludedDatasets();
    ASSERT_EQ(included.size(), 3u);
    EXPECT_EQ(included[0].jobInfo.job_id, "A");
    EXPECT_EQ(included[1].jobInfo.job_id, "B");
    EXPECT_EQ(included[2].jobInfo.job_id, "C");
    EXPECT_EQ(included[0].num_rows + included[1].num_rows + included[2].num_rows, merged.getRowCount());
    EXPECT_TRUE(sameValues(merged.getTracks()[0], {0, 1, 1, 2, 3, 3}));
    EXPECT_TRUE(merged.hasConsistentShape());
}

// Appending a dataset to itself uses its two rows as they were before growing. The times are
// shifted by 1 + 1, so 0, 1 become 2, 3.
TEST(DcDatasetAppend, IntoItselfDoublesTheRows) {
    DcDataset here = makeDataset("cv", "CV", {T, E}, {{0, 1}, {5, 6}});
    EXPECT_TRUE(here.append(here, 1.0));
    EXPECT_EQ(here.getTracks(), (Tracks{{0, 1, 2, 3}, {5, 6, 5, 6}}));
    ASSERT_EQ(here.getIncludedDatasets().size(), 2u);
    EXPECT_EQ(here.getIncludedDatasets()[1].num_rows, 2u);
}

TEST(DcDatasetAppend, RaggedDatasetsAreRefusedWithoutChange) {
    const DcDataset good = makeDataset("cv", "CV", {T, E}, {{0, 1}, {2, 3}});
    // Three ragged datasets: tracks of different lengths, fewer tracks than columns, and more
    // tracks than columns.
    const DcDataset ragged[] = {
        makeDataset("ramp", "RA", {T, I}, {{0, 1}, {2}}),
        makeDataset("ramp", "RA", {T, I}, {{0, 1}}),
        makeDataset("ramp", "RA", {T}, {{0, 1}, {2, 3}}),
    };
    // Each must be refused with false, leaving a good, empty or ragged receiver exactly as it was.
    for (const DcDataset& bad : ragged) {
        DcDataset here = good;
        EXPECT_FALSE(here.append(bad, 0));
        EXPECT_EQ(here.getTracks(), good.getTracks());
        EXPECT_EQ(here.getHeader().columns, good.getHeader().columns);
        EXPECT_EQ(here.getHeader().measurement_type, "cv");
        EXPECT_TRUE(here.getIncludedDatasets().empty());

        DcDataset empty;
        EXPECT_FALSE(empty.append(bad, 0));
        EXPECT_TRUE(empty.getTracks().empty());

        DcDataset receiver = bad;
        // Only a ragged receiver with rows is tried, since an empty receiver would simply take
        // good over whole.
        if (receiver.getRowCount() > 0) {
            EXPECT_FALSE(receiver.append(good, 0));
            EXPECT_EQ(receiver.getTracks(), bad.getTracks());
        }
    }
}

// Duplicate headers pair by occurrence: the other's only E joins the receiver's first E (track 1),
// and the second E gets NaN.
TEST(DcDatasetAppend, DuplicatedHeadersPairUpByOccurrence) {
    DcDataset here = makeDataset("cv", "CV", {T, E, E}, {{0}, {1}, {2}});
    EXPECT_TRUE(here.append(makeDataset("cv", "CV", {T, E}, {{0}, {3}}), 0));
    EXPECT_TRUE(here.hasConsistentShape());
    EXPECT_TRUE(sameValues(here.getTracks()[1], {1, 3}));
    EXPECT_TRUE(sameValues(here.getTracks()[2], {2, NaN}));
}

// Each of the first three allocations is failed in turn. appendDataRow must throw and leave every
// track as before, never some tracks longer than others.
TEST(DcDataset, RunningOutOfMemoryWhileAppendingARowKeepsTheTracksEven) {
    const DcDataset original = makeDataset("cv", "CV", {T, E, I}, {{0, 1}, {2, 3}, {4, 5}});
    const std::vector<double> row{2, 6, 7};
    for (long failAt = 0; failAt < 3; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt));
        DcDataset here = original;
        // Armed just before the call and disarmed just after, so gtest's own comparisons are never
        // made to fail.
        allocationsBeforeFailure = failAt;
        EXPECT_THROW(here.appendDataRow(row), std::bad_alloc);
        allocationsBeforeFailure = -1;
        EXPECT_EQ(here.getTracks(), original.getTracks());
    }
}

// For a receiver with rows and an empty one, every allocation of append is failed in turn, from
// the first onward, until an attempt runs through. Each failed attempt must leave columns, type
// names, tracks, included list and job id untouched. A completed one must add other's two rows.
TEST(DcDatasetAppend, RunningOutOfMemoryLeavesTheReceiverAsItWas) {
    const DcDataset rows = makeDataset("cv", "CV", {T, E}, {{0, 1, 2}, {10, 11, 12}}, "job-A");
    const DcDataset other = makeDataset("ramp", "RA", {T, I, E}, {{0, 1}, {7, 8}, {3, 4}}, "job-B");
    const DcDataset empty;
    for (const DcDataset* original : {&rows, &empty}) {
        bool completed = false;
        for (long failAt = 0; !completed; ++failAt) {
            SCOPED_TRACE("rows " + std::to_string(original->getRowCount()) + ", allocation " +
                         std::to_string(failAt));
            DcDataset here = *original;
            allocationsBeforeFailure = failAt;
            try {
                completed = here.append(other, 0.5);
            } catch (const std::bad_alloc&) {
            }
            allocationsBeforeFailure = -1;
            if (completed) {
                EXPECT_TRUE(here.hasConsistentShape());
                EXPECT_EQ(here.getRowCount(), original->getRowCount() + 2);
                break;
            }
            EXPECT_EQ(here.getHeader().columns, original->getHeader().columns);
            EXPECT_EQ(here.getHeader().measurement_type, original->getHeader().measurement_type);
            EXPECT_EQ(here.getHeader().measurement_type_short, original->getHeader().measurement_type_short);
            EXPECT_EQ(here.getTracks(), original->getTracks());
            EXPECT_EQ(here.getIncludedDatasets().size(), original->getIncludedDatasets().size());
            EXPECT_EQ(here.getJobInfo().job_id, original->getJobInfo().job_id);
            // Bounds the loop in case append never completes.
            ASSERT_LT(failAt, 1000);
        }
    }
}

} // namespace
