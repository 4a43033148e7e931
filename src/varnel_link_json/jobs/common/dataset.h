#pragma once
// Base of every measurement result (DC and impedance datasets): the job information of the run that
// produced the data and the summaries of the datasets merged into it, which the XML writer turns into one
// section each. Depends on JobInfo and the XML abstractions.

#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class DatasetType : std::int32_t { DC = 0, AC = 1 };

// Summary of one dataset, as getInfo gives it and as a merged dataset keeps one per constituent.
struct DatasetInfo {
    DatasetType type = DatasetType::DC;
    std::string job_type;
    std::string job_type_short;
    std::uint64_t num_rows = 0;
    double first_time_value = 0.0; // NaN when the dataset has no time value
    JobInfo jobInfo;
};

// What every dataset answers, whatever its data; the Python layer exposes datasets through it.
class AbstractDataset {
public:
    virtual ~AbstractDataset() = default;
    virtual const JobInfo& getJobInfo() const = 0;
    virtual std::uint64_t getRowCount() const = 0;
    // A summary of the dataset as it is now.
    virtual DatasetInfo getInfo() const = 0;
};

class DataSet : public AbstractDataset, public VXml::XmlSerializable {
public:
    explicit DataSet(JobInfo&& jobInfo) : jobInfo(std::move(jobInfo)) {}
    ~DataSet() override = default;

    const JobInfo& getJobInfo() const override { return jobInfo; }

    // Reads a <dataset> element by its "type" (dataset_xml.cpp); an empty pointer after recording why in
    // the context.
    static std::shared_ptr<DataSet> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                        VXml::DeserializationContext& context);

    // One summary per unmerged dataset whose data this one holds, in merge order; empty when never merged.
    const std::vector<DatasetInfo>& getIncludedDatasets() const { return includedDatasets; }

    // Records that the data of `other` join this dataset. Call it before changing any data, so that this
    // dataset's own summary describes it as it was. Nested merges are flattened.
    void mergeIncludedDatasets(const DataSet& other);

protected:
    DataSet(const DataSet&) = default;
    DataSet(DataSet&&) = default;
    DataSet& operator=(const DataSet&) = default;
    DataSet& operator=(DataSet&&) = default;

    JobInfo jobInfo;
    std::vector<DatasetInfo> includedDatasets;
};
