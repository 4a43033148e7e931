/*
 * Writes and reads the <sections> element that every <dataset> carries, and sends a <dataset> to
 * the reader for its type. Writing emits one <section> per included summary, or the dataset's own
 * summary when it was never merged. Reading runs readDatasetSections, which calls
 * datasetInfoVectorFromSection to parse each <section> into a DatasetInfo, then summarizeSections
 * to add up the row counts with an overflow check. Each failure is recorded in the
 * DeserializationContext and returned as an empty list, nothing or a null pointer.
 */
#include "varnel_link_json/jobs/common/dataset_xml.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/common/jobinfo_xml.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <array>
#include <charconv>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>

namespace {

using DatasetReader = std::shared_ptr<DataSet> (*)(tinyxml2::XMLElement*, VXml::DeserializationContext&);

// One reader per dataset type text.
constexpr std::array<std::pair<std::string_view, DatasetReader>, 2> DATASET_READERS{{
    {"DC", &DcDataset::buildFromXmlElement},
    {"AC", &EisDataset::buildFromXmlElement},
}};

// The leading run of decimal digits; nothing when there is none or it exceeds 64 bits.
std::optional<std::uint64_t> leadingUnsigned(std::string_view text) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    std::uint64_t value{};
    // from_chars stops at the first non-digit and its end pointer is not checked, so "42rows"
    // reads as 42. A run beyond 18446744073709551615 gives result_out_of_range and so nothing.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{})
        return std::nullopt;
    return value;
}

// Like leadingUnsigned but for a double in fixed or exponent notation, with trailing text ignored:
// "1.5e3s" gives 1500. from_chars also reads "nan" and "inf", while "1e999" is out of range and
// gives nothing.
std::optional<double> leadingDouble(std::string_view text) {
    double value{};
    const auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{})
        return std::nullopt;
    return value;
}

// Every content problem in this file is reported as a resource-content error.
void reportContentError(VXml::DeserializationContext& context, std::string_view message) {
    context.reportError(makeResourceContentError(message));
}

} // namespace

// Each <section> carries type, job-type-short, job-type, length and time-start attributes plus a
// <job-info> child, which are exactly what datasetInfoVectorFromSection requires when reading it
// back.
void appendSectionsElement(const DataSet* dataset, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLDocument* document = parent->GetDocument();
    tinyxml2::XMLElement* sections = document->NewElement("sections");
    parent->InsertEndChild(sections);
    const auto appendSection = [&](const DatasetInfo& info) {
        tinyxml2::XMLElement* section = document->NewElement("section");
        section->SetAttribute("type", info.type == DatasetType::AC ? "AC" : "DC");
        section->SetAttribute("job-type-short", info.job_type_short.c_str());
        section->SetAttribute("job-type", info.job_type.c_str());
        section->SetAttribute("length", VXml::unsignedToXmlText(info.num_rows).c_str());
        section->SetAttribute("time-start", VXml::doubleToXmlText17g(info.first_time_value).c_str());
        VXml::appendJobinfoElement(info.jobInfo, section);
        sections->InsertEndChild(section);
    };
    // mergeIncludedDatasets puts the dataset's own summary first, so a merged list already
    // contains it and the current summary is not written again.
    const std::vector<DatasetInfo>& included = dataset->getIncludedDatasets();
    if (included.empty()) {
        appendSection(dataset->getInfo());
        return;
    }
    for (const DatasetInfo& info : included)
        appendSection(info);
}

std::optional<std::string> requiredSectionAttribute(VXml::DeserializationContext& context,
                                                    const tinyxml2::XMLElement* section, const char* name) {
    const char* value = section->Attribute(name);
    if (value == nullptr) {
        reportContentError(context,
                           "<section> is missing its required '" + std::string(name) + "' attribute");
        return std::nullopt;
    }
    return std::string(value);
}

std::vector<DatasetInfo> datasetInfoVectorFromSection(const tinyxml2::XMLElement* sections,
                                                      VXml::DeserializationContext& context) {
    std::vector<DatasetInfo> result;
    for (const tinyxml2::XMLElement* section = sections->FirstChildElement("section"); section != nullptr;
         section = section->NextSiblingElement("section")) {
        DatasetInfo info;
        // A missing type ends the read at once. Any text other than "AC", including "ac", keeps
        // the default DC.
        const auto type = requiredSectionAttribute(context, section, "type");
        if (!type)
            return {};
        if (*type == "AC")
            info.type = DatasetType::AC;
        // All four attributes are fetched before the check, so each missing one is reported, not
        // only the first.
        const auto typeShort = requiredSectionAttribute(context, section, "job-type-short");
        const auto jobType = requiredSectionAttribute(context, section, "job-type");
        const auto length = requiredSectionAttribute(context, section, "length");
        const auto timeStart = requiredSectionAttribute(context, section, "time-start");
        if (!typeShort || !jobType || !length || !timeStart)
            return {};
        // A length of "12" gives 12 rows; "-3" or "abc" leads to the error below.
        const auto rows = leadingUnsigned(*length);
        if (!rows) {
            reportContentError(context, "<section> attribute 'length' is not a number: '" + *length + "'");
            return {};
        }
        const auto firstTime = leadingDouble(*timeStart);
        if (!firstTime) {
            reportContentError(context,
                               "<section> attribute 'time-start' is not a number: '" + *timeStart + "'");
            return {};
        }
        const tinyxml2::XMLElement* jobInfo = section->FirstChildElement("job-info");
        if (jobInfo == nullptr) {
            reportContentError(context, "<section> is missing its <job-info> element");
            return {};
        }
        // Fields are filled only after every check has passed, and the whole list is dropped on
        // any failure, so a caller never sees part of the sections.
        info.job_type_short = *typeShort;
        info.job_type = *jobType;
        info.num_rows = *rows;
        info.first_time_value = *firstTime;
        info.jobInfo = VXml::jobInfoFromElement(jobInfo);
        result.push_back(std::move(info));
    }
    return result;
}

std::optional<SectionsSummary> summarizeSections(const std::vector<DatasetInfo>& sections,
                                                 VXml::DeserializationContext& context) {
    SectionsSummary summary;
    // With no sections the summary keeps a default JobInfo and zero rows.
    if (!sections.empty())
        summary.jobInfo = sections.front().jobInfo;
    for (const DatasetInfo& section : sections) {
        // Comparing against the room left avoids wrapping: with the running total at max−5, a
        // section of 6 rows fails and one of 5 fits exactly.
        if (section.num_rows > std::numeric_limits<std::uint64_t>::max() - summary.rows) {
            reportContentError(context,
                               "the <section> lengths add up to more than 18446744073709551615 rows");
            return std::nullopt;
        }
        summary.rows += section.num_rows;
    }
    return summary;
}

std::optional<DatasetSections> readDatasetSections(const tinyxml2::XMLElement* dataset, std::string_view kind,
                                                   VXml::DeserializationContext& context) {
    const tinyxml2::XMLElement* sectionsElement = dataset->FirstChildElement("sections");
    if (sectionsElement == nullptr) {
        reportContentError(context, std::string(kind) + " <dataset> is missing its <sections> element");
        return std::nullopt;
    }
    DatasetSections read;
    read.sections = datasetInfoVectorFromSection(sectionsElement, context);
    // An empty list means either no <section> at all or a bad one; only the context tells them
    // apart, so the error flag is tested rather than the list.
    if (context.hasError())
        return std::nullopt;
    // The summary is only computed from a complete list; an overflow is recorded by
    // summarizeSections itself.
    auto summary = summarizeSections(read.sections, context);
    if (!summary)
        return std::nullopt;
    read.summary = std::move(*summary);
    return read;
}

// The type text is matched exactly and case-sensitively against DATASET_READERS, so "dc" counts as
// unknown.
std::shared_ptr<DataSet> DataSet::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                      VXml::DeserializationContext& context) {
    const char* type = element->Attribute("type");
    if (type == nullptr) {
        reportContentError(context, "<dataset> is missing its required 'type' attribute");
        return nullptr;
    }
    for (const auto& [name, reader] : DATASET_READERS) {
        if (name != type)
            continue;
        // Tables are sized by the counts of the file (bounded by its text); a file too large for the memory
        // at hand is a failed read like any other, not an exception out of a reader that returns errors.
        try {
            return reader(element, context);
        } catch (const std::bad_alloc&) {
            context.reportError(
                ErrorObject(ErrorCodeEnum::OUT_OF_MEMORY, defaultErrorMessage(ErrorCodeEnum::OUT_OF_MEMORY)));
            return nullptr;
        }
    }
    // This is reached only when no reader matched; the message quotes the text as found.
    reportContentError(context, "<dataset type=\"" + std::string(type) +
                                    "\"> is not a known dataset type (expected \"AC\" or \"DC\")");
    return nullptr;
}
