#pragma once
// DC measurement result: the live-data header naming the columns and one track of values per column,
// stored column by column; track 0 is the time axis. Kept rectangular (every track as long as track 0)
// by the operations that grow it. Binary payload and JSON form: dcdataset_json.h.
// Depends on the dataset base, LiveDataHeader (json_common) and the standard library.

#include "json_common/protocol/livedataheader.h"
#include "varnel_link_json/jobs/common/dataset.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DcDataset : public DataSet {
public:
    using Track = std::vector<double>;

    // What getDcTrack gives for a dimension no column has.
    static const Track EMPTY_TRACK;

    DcDataset();
    // Takes the parts as they are; the shapes are checked where they are used.
    DcDataset(LiveDataHeader&& header, JobInfo&& jobInfo, std::vector<Track>&& tracks);

    const LiveDataHeader& getHeader() const { return header; }
    const std::vector<Track>& getTracks() const { return tracks; }

    // The length of track 0; 0 without tracks.
    std::uint64_t getRowCount() const override;
    DatasetInfo getInfo() const override;
    // The <dataset type="DC"> element (dcdataset_xml.cpp). A dataset that is not one track per column, all
    // of one length, is refused: no element, and the reason in serializer.error.
    void acceptSerializer(VXml::XmlSerializer& serializer) const override;
    // Reads a <dataset type="DC"> element; an empty pointer after recording why in the context. Counts read
    // from the file are bounded by the table text before anything is allocated for them.
    static std::shared_ptr<DataSet> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                        VXml::DeserializationContext& context);

    // Position of the first column matching in dimension, unit and urn; -1 when none does.
    std::int64_t indexOf(const ColumnHeader& columnHeader) const;
    std::int64_t indexOfDimension(std::string_view dimensionName) const;
    std::int64_t indexOfUrn(std::string_view urn) const;

    // Track of the first column with that dimension, or EMPTY_TRACK.
    const Track& getDcTrack(std::string_view dimension) const;

    // Appends one value to every track: missing values become NaN, surplus values are dropped, so the
    // dataset stays rectangular.
    void appendDataRow(const std::vector<double>& row);

    // One dimension name per track, in track order; std::out_of_range when there are more tracks than
    // columns.
    std::vector<std::string> getDcDimensions() const;
    // Dimension name to track; the first of several columns with one name wins. The references live as
    // long as the dataset's tracks stay unchanged.
    std::map<std::string, std::reference_wrapper<const Track>> getDcTracks() const;

    // Joins `toAppend` after this dataset's rows: columns united, missing cells NaN, the appended time
    // values shifted to continue after this dataset's last one plus `timeOffset`. An empty dataset takes
    // `toAppend` over whole. Returns false, changing nothing, when either dataset does not hold one track
    // per column of equal length. Running out of memory throws std::bad_alloc and changes nothing either.
    bool append(const DcDataset& toAppend, double timeOffset);

    // Splits two column lists (multiset semantics, ascending ColumnHeader order) into the columns only in
    // the first, only in the second, and in both; appends to the three outputs.
    static void fillVectors(const std::vector<ColumnHeader>& first, const std::vector<ColumnHeader>& second,
                            std::vector<ColumnHeader>& onlyFirst, std::vector<ColumnHeader>& onlySecond,
                            std::vector<ColumnHeader>& common);

    // One track per column, all of one length.
    bool hasConsistentShape() const;

private:
    // The merge proper, for two rectangular datasets of which this one has `r1` > 0 rows.
    void appendRows(const DcDataset& toAppend, double timeOffset, std::size_t r1);

    LiveDataHeader header;
    std::vector<Track> tracks;
};
