#pragma once
// Impedance measurement result: the impedance live-data header describing every column, the values in six
// column blocks (impedances, sync paths with their deduplicated wave tables, async paths, potentiostats,
// meta columns) and three name-keyed maps of views over the blocks. One row is one impedance point.
// Transport forms: eisdataset_json.h. Depends on the dataset base and LiveDataHeaderEis.

#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"
#include "varnel_link_json/jobs/common/dataset.h"

#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class EisDataset : public DataSet {
public:
    using Track = std::vector<double>;
    using TrackWave = std::vector<Track>; // one path's waves, indexed by local wave id
    using Block = std::vector<std::vector<Track>>;
    using ComplexTrack = std::vector<std::complex<double>>;
    using Spectra = std::map<double, std::complex<double>>;
    using TrackRef = std::reference_wrapper<const Track>;
    using Tracks = std::map<std::string, TrackRef>;
    using DimensionPair = std::pair<std::string, std::string>;

    // Views: they own their names and maps, the columns are references into the dataset's blocks, valid
    // until the dataset rebuilds its views (getViewGeneration changes) or is destroyed.
    class ImpedanceData {
    public:
        ImpedanceData(std::string numerator, std::string denominator, std::string impedanceName,
                      Tracks&& tracks, const Track& frequencies);

        const std::string& getNumerator() const { return numerator; }
        const std::string& getDenominator() const { return denominator; }
        const std::string& getImpedanceName() const { return impedanceName; }
        const Tracks& getTracks() const { return tracks; }
        const Track& getFrequencies() const { return frequencies; }
        // The column of that dimension name, or EMPTY_TRACK.
        const Track& getTrack(const std::string& trackName) const;
        // |Z|(cos phi + j sin phi) per row from "|impedance|" and "phase" (radians); empty when their lengths
        // differ or both are empty.
        ComplexTrack getCalculatedComplexImpedanceTrack() const;
        // Frequency to complex impedance; the later of two rows with one frequency wins; rows whose
        // frequency is NaN are left out. Empty when frequencies and impedances differ in count.
        Spectra getCalculatedSpectra() const;

        // Equal dimensions and tracks (values compared as doubles); name and frequencies take no part.
        bool operator==(const ImpedanceData& other) const;

    private:
        std::string numerator;
        std::string denominator;
        std::string impedanceName;
        Tracks tracks;
        TrackRef frequencies;
    };
    using ImpedancesData = std::map<DimensionPair, ImpedanceData>;

    class PathData {
    public:
        PathData(const std::string& name, Tracks&& tracks, const TrackWave& waves,
                 ImpedancesData&& impedancesData);

        const std::string& getName() const { return name; }
        const Tracks& getTracks() const { return tracks; }
        const TrackWave& getWaves() const { return waves; }
        const ImpedancesData& getImpedancesData() const { return impedancesData; }
        const Track& getTrack(const std::string& trackName) const;
        const Track& getDcTrack() const;
        // The first of the path's impedances (key order) with that numerator or denominator, or
        // INVALID_IMPEDANCE_DATA.
        const ImpedanceData& getImpedanceData(const std::string& dimension) const;
        const ImpedanceData& getImpedanceData() const;

        bool operator==(const PathData& other) const;

    private:
        std::string name;
        Tracks tracks;
        std::reference_wrapper<const TrackWave> waves;
        ImpedancesData impedancesData;
    };

    class PotentiostatData {
    public:
        PotentiostatData(const std::string& uri, Tracks&& tracks);

        const std::string& getUri() const { return uri; }
        const Tracks& getTracks() const { return tracks; }
        const Track& getTrack(const std::string& trackName) const;

        bool operator==(const PotentiostatData& other) const;

    private:
        std::string uri;
        Tracks tracks;
    };

    // Handed out by reference when a lookup finds nothing; never changed.
    static const Track EMPTY_TRACK;
    static const ComplexTrack EMPTY_COMPLEX_TRACK;
    static const Spectra EMPTY_SPECTRA;
    static const TrackWave EMPTY_TRACKWAVE;
    static const PathData INVALID_PATH;
    static const ImpedanceData INVALID_IMPEDANCE_DATA;
    static const PotentiostatData INVALID_POTENTIOSTAT;

    EisDataset();
    explicit EisDataset(JobInfo&& jobInfo);
    // Takes every part as it is (no shape check); adds "wave_id"/"wave_size" meta columns for data that
    // has waves but no such columns; builds the views.
    EisDataset(LiveDataHeaderEis&& header, Block&& impedances, Block&& paths, Block&& pathWaves,
               Block&& asyncPaths, Block&& potentiostats, std::vector<Track>&& meta, JobInfo&& jobInfo);
    // Copies rebuild their views over their own columns.
    EisDataset(const EisDataset& other);
    EisDataset(EisDataset&& other) noexcept = default;
    EisDataset& operator=(const EisDataset& other);
    EisDataset& operator=(EisDataset&& other) noexcept = default;
    ~EisDataset() override = default;

    std::uint64_t getRowCount() const override { return rowCount; }
    DatasetInfo getInfo() const override;
    // The <dataset type="AC"> element; a dataset whose columns do not match its header is refused.
    void acceptSerializer(VXml::XmlSerializer& serializer) const override;
    // Empty after recording the reason in the context.
    static std::shared_ptr<DataSet> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                        VXml::DeserializationContext& context);

    const LiveDataHeaderEis& getHeader() const { return header; }
    const std::vector<ColumnHeader>& getMetaDataHeader() const { return header.columns; }
    const std::vector<ImpedanceDataHeader>& getImpedancesHeaders() const { return header.impedances; }
    const std::vector<PathDataHeader>& getPathsDataHeaders() const { return header.paths; }
    const std::vector<PathDataHeader>& getAsyncPathsDataHeaders() const { return header.async_paths; }
    const std::vector<PotentiostatDataHeader>& getPotentiostatsDataHeaders() const {
        return header.potentiostats;
    }

    const Block& getImpedances() const { return impedances; }
    // Complex impedance per row of impedance i, from its magnitude and phase columns; stops at the shorter.
    ComplexTrack getImpedances(std::uint64_t i) const;
    const Track& getMetaColumn(std::uint64_t i) const;
    const Track& getImpedancesMetaData(std::uint64_t i, std::uint64_t j) const;
    const Track& getPathMetaData(std::uint64_t i, std::uint64_t j) const;
    const Track& getAsyncPathData(std::uint64_t i, std::uint64_t j) const;
    const Track& getPotentiostatsMetaData(std::uint64_t i, std::uint64_t j) const;
    const Track& getPathDcValues(std::uint64_t i) const;
    const TrackWave& getPathWaves(std::uint64_t i) const;
    const Track& getFrequencies() const { return metaAt(frequencyIndex); }
    const Track& getPeriods() const { return metaAt(periodsIndex); }
    const Track& getTimes() const { return metaAt(timeIndex); }
    const Track& getWaveIds() const { return metaAt(waveIdIndex); }
    const Track& getWaveSizes() const { return metaAt(waveSizeIndex); }
    // The row's local wave id (-1: no wave); the row itself without a "wave_id" value for it.
    std::int64_t getWaveIdForRow(std::uint64_t row) const;
    const Track& getWaveForRow(std::uint64_t pathIndex, std::uint64_t row) const;
    const Track& getWaveForRow(const std::string& pathName, std::uint64_t row) const;

    const std::map<std::string, PathData>& getPathsData() const { return pathsData; }
    const PathData& getPathData(const std::string& name) const;
    std::vector<std::string> getPathsDimensions() const;
    const std::map<std::string, PotentiostatData>& getPotentiostatsData() const { return potentiostatsData; }
    const PotentiostatData& getPotentiostatData() const;
    const PotentiostatData& getPotentiostatData(const std::string& identifier) const;
    std::vector<std::string> getPotentiostatsIdentifiers() const;
    const ImpedancesData& getImpedancesData() const { return impedancesData; }
    const ImpedanceData& getImpedanceData() const;
    const ImpedanceData& getImpedanceData(const std::string& numerator, const std::string& denominator) const;
    const ImpedanceData& getImpedanceData(const std::string& dimension) const;
    const ImpedanceData& getImpedanceDataByName(const std::string& impedanceName) const;
    std::vector<DimensionPair> getImpedancesDimensions() const;
    std::vector<std::string> getImpedancesNames() const;

    // Counts view rebuilds: a caller holding views can tell whether they still refer to live columns.
    std::uint64_t getViewGeneration() const { return viewGeneration.value; }

    static std::int64_t indexOf(const std::vector<ColumnHeader>& columns, const ColumnHeader& column);
    static std::int64_t indexOfDimension(const std::vector<ColumnHeader>& columns,
                                         const std::string& dimension);
    std::int64_t indexOfColumnHeaderInHeaderVector(const ColumnHeader& column,
                                                   const std::vector<ColumnHeader>& columns) const;
    std::int64_t indexOfDataHeaderWithUriInHeaderVector(const PathDataHeader& path,
                                                        const std::vector<PathDataHeader>& paths) const;
    // Position of the first impedance with the same numerator and denominator, or -1.
    std::int64_t indexOfImpedance(const ImpedanceDataHeader& impedance) const;
    // Position of the first sync (async) path whose DC column is named `dimension`, or -1. A path without
    // a DC column matches no dimension.
    std::int64_t indexOfPathDimension(const std::string& dimension) const;
    std::int64_t indexOfAsyncPathDimension(const std::string& dimension) const;
    std::int64_t findIndexOfColumInMeta(const std::string& dimension) const;
    std::int64_t findIndexOfColumInImpedance(const std::string& dimension) const;
    std::int64_t findIndexOfColumInPath(const std::string& dimension) const;
    std::int64_t findIndexOfColumInPotentiostat(const std::string& dimension) const;

    // A device wave id as an integer, halves away from zero; NaN, infinite and huge values give -1.
    static std::int64_t waveIdFromValue(double value);

    void createHelperObjects();
    void synthesizeWaveColumns();
    // Appends one live-data row to every block, deduplicating its waves; rebuilds the views when a block
    // had to grow wider.
    void appendDataRow(const LiveDataRowEis& row);
    bool hasConsistentShape() const;

    // Joins `toAppend` after this dataset's rows; refuses (false, data unchanged) datasets whose groups or
    // column lists differ, unless this one has no rows, which then takes `toAppend` over whole. Running
    // out of memory throws and leaves this dataset as it was. Rebuilds the views in every case.
    bool append(const EisDataset& toAppend, double timeOffset);

    static void appendColumnsByHeader(const std::vector<ColumnHeader>& columns, std::vector<Track>& values,
                                      const std::vector<ColumnHeader>& otherColumns,
                                      const std::vector<Track>& otherValues);
    static void appendPathsByHeader(const std::vector<PathDataHeader>& paths, Block& values,
                                    const std::vector<PathDataHeader>& otherPaths, const Block& otherValues);

private:
    // Not copied with the data and raised by every assignment, so views of a replaced dataset are stale.
    struct Generation {
        std::uint64_t value = 0;
        Generation() = default;
        Generation(const Generation&) {}
        Generation& operator=(const Generation& other) {
            value = std::max(value, other.value) + 1;
            return *this;
        }
    };

    const Track& metaAt(std::int64_t index) const;
    // The length of the longest wave list: the first local id no wave holds.
    std::size_t heldWaveCount() const;
    void findPositions();
    // Whether every column group of `other` fits this one, so that a merge leaves no column short.
    bool mergeableWith(const EisDataset& other) const;
    void mergeRows(const EisDataset& toAppend, double timeOffset);

    LiveDataHeaderEis header;
    std::uint64_t rowCount = 0;
    Block impedances;
    Block paths;
    Block pathWaves;
    Block asyncPaths;
    Block potentiostats;
    std::vector<Track> meta;
    std::map<std::int64_t, std::int64_t> waveIdMap;
    std::int64_t frequencyIndex = -1;
    std::int64_t periodsIndex = -1;
    std::int64_t timeIndex = -1;
    std::int64_t waveIdIndex = -1;
    std::int64_t waveSizeIndex = -1;
    std::int64_t impedanceAbsIndex = -1;
    std::int64_t impedancePhaseIndex = -1;
    std::int64_t pathDcIndex = 0;
    std::map<std::string, PathData> pathsData;
    std::map<std::string, PotentiostatData> potentiostatsData;
    ImpedancesData impedancesData;
    Generation viewGeneration;
};
