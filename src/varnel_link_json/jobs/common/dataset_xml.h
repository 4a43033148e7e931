#pragma once

// What the <dataset> elements of DC and impedance datasets share: the <sections> element (one <section>
// per merged dataset, each with its <job-info>) and the readers' checks of it. The dispatch by dataset
// type is DataSet::buildFromXmlElement.

#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <tinyxml2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends <sections> to `parent`: one <section> per included dataset, or one from the dataset's own
// summary when it was never merged.
void appendSectionsElement(const DataSet* dataset, tinyxml2::XMLElement* parent);

// The summaries of a <sections> element in document order; on the first bad <section> an empty list,
// with the reason recorded in the context.
std::vector<DatasetInfo> datasetInfoVectorFromSection(const tinyxml2::XMLElement* sections,
                                                      VXml::DeserializationContext& context);

// The attribute's text, or nothing after recording that the <section> lacks it.
std::optional<std::string> requiredSectionAttribute(VXml::DeserializationContext& context,
                                                    const tinyxml2::XMLElement* section, const char* name);

// What a dataset reader takes from its sections: the JobInfo of the first one (a default one without
// sections) and the total row count, or nothing after recording that the lengths overflow 64 bits.
struct SectionsSummary {
    JobInfo jobInfo;
    std::uint64_t rows = 0;
};
std::optional<SectionsSummary> summarizeSections(const std::vector<DatasetInfo>& sections,
                                                 VXml::DeserializationContext& context);

// The <sections> child of a <dataset> element read and summed up, or nothing after recording why
// (`kind` names the dataset in the message about a missing element: "DC", "AC").
struct DatasetSections {
    std::vector<DatasetInfo> sections;
    SectionsSummary summary;
};
std::optional<DatasetSections> readDatasetSections(const tinyxml2::XMLElement* dataset, std::string_view kind,
                                                   VXml::DeserializationContext& context);
