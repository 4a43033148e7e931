/*
 * Writes a DC dataset as a <dataset type="DC"> element and reads one back. The element holds the
 * column declarations in <data-structure>, the section list handled by the shared dataset helpers,
 * and a <csv> table. That table starts with three header lines giving names, units and urns,
 * followed by the rows. Reading takes the row count from the sections summary, checks it against
 * the text length, then parses the table into pre-sized tracks.
 */
#include "varnel_link_json/jobs/common/dataset_xml.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/csvparser.h"
#include "varnel_link_json/xml/csvtablewriter.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace {

// Records the reason in the context and returns an empty pointer, so each refusal below is a
// single line.
std::shared_ptr<DataSet> fail(VXml::DeserializationContext& context, std::string_view message) {
    context.reportError(makeResourceContentError(message));
    return nullptr;
}

} // namespace

void DcDataset::acceptSerializer(VXml::XmlSerializer& serializer) const {
    // Rows are written across all tracks; a short or missing track would be read past its end.
    if (!hasConsistentShape()) {
        serializer.error = makeResourceContentError(
            fmt::format("the DC dataset is not one track per column of equal length ({} columns, {} tracks)",
                        header.columns.size(), tracks.size()));
        return;
    }
    // The elements are created by the document but not attached to it; the caller takes the result
    // from serializer.result.
    tinyxml2::XMLDocument* document = serializer.document;
    tinyxml2::XMLElement* dataset = document->NewElement("dataset");
    dataset->SetAttribute("type", "DC");
    dataset->SetAttribute("job-type-short", header.measurement_type_short.c_str());
    dataset->SetAttribute("job-type", header.measurement_type.c_str());

    tinyxml2::XMLElement* dataStructure = document->NewElement("data-structure");
    // Views into the header's strings, valid while the header stays unchanged, which holds for the
    // rest of this call.
    std::vector<std::string_view> names, units, urns;
    for (const ColumnHeader& column : header.columns) {
        tinyxml2::XMLElement* element = document->NewElement("column");
        element->SetAttribute("name", column.dimension.c_str());
        // Every column is declared as double, matching the tracks' value type.
        element->SetAttribute("type", "double");
        element->SetAttribute("unit", column.unit.c_str());
        element->SetAttribute("urn", column.urn.c_str());
        dataStructure->InsertEndChild(element);
        names.push_back(column.dimension);
        units.push_back(column.unit);
        urns.push_back(column.urn);
    }
    dataset->InsertEndChild(dataStructure);

    appendSectionsElement(this, dataset);

    tinyxml2::XMLElement* csv = document->NewElement("csv");
    csv->SetAttribute("type", "data");
    dataset->InsertEndChild(csv);
    // Without columns there is no table at all, not even its first line.
    if (!header.columns.empty()) {
        CsvTableWriter writer(csv, serializer.csv_section_limit);
        writer.beginTable();
        // The three header lines come in name, unit, urn order, each with one entry per column.
        writer.appendHeaderLine(names);
        writer.appendHeaderLine(units);
        writer.appendHeaderLine(urns);
        writer.addToEstimate(writer.bufferedSize() - 1);
        const std::size_t rows = getRowCount();
        for (std::size_t row = 0; row < rows; ++row)
            writer.appendRow(tracks.size(), [&](std::size_t column) { return tracks[column][row]; });
        writer.finish();
    }
    // Set only on success, so a refused dataset leaves the result as the serializer had it.
    serializer.result = dataset;
}

std::shared_ptr<DataSet> DcDataset::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                        VXml::DeserializationContext& context) {
    const std::string jobTypeShort = VXml::attributeText(element, "job-type-short");
    const std::string jobType = VXml::attributeText(element, "job-type");

    const tinyxml2::XMLElement* dataStructure = element->FirstChildElement("data-structure");
    if (dataStructure == nullptr)
        return fail(context, "DC <dataset> is missing its <data-structure> element");
    std::vector<ColumnHeader> columns;
    // Every <column> child becomes one column from its name, unit and urn attributes, in document
    // order; children with other names are skipped.
    for (const tinyxml2::XMLElement* column = dataStructure->FirstChildElement("column"); column != nullptr;
         column = column->NextSiblingElement("column"))
        columns.emplace_back(VXml::attributeText(column, "name"), VXml::attributeText(column, "unit"),
                             VXml::attributeText(column, "urn"));
    // A dataset without columns is refused, as there would be no tracks to hold the rows.
    if (columns.empty())
        return fail(context, "DC <dataset> declares no <column> in its <data-structure>");

    auto read = readDatasetSections(element, "DC", context);
    // A refusal from readDatasetSections returns without a further report here.
    if (!read)
        return nullptr;
    std::vector<DatasetInfo>& sections = read->sections;
    // The summary supplies both the declared row count and the job information.
    SectionsSummary* summary = &read->summary;

    const tinyxml2::XMLElement* csv = element->FirstChildElement("csv");
    if (csv == nullptr)
        return fail(context, "DC <dataset> is missing its <csv> element");
    const ElementText text(csv);
    if (text.empty())
        return fail(context, "the <csv> element of the DC dataset is empty");

    const auto mismatch = [&] {
        return fail(context, fmt::format("the DC data table does not match the declared {} columns x {} rows",
                                         columns.size(), summary->rows));
    };
    // The row count comes from the file: a text too short to hold it cannot match, and is refused before
    // the tracks are allocated.
    if (!CsvParser::tableFitsText(text.size(), summary->rows, columns.size()))
        return mismatch();
    // Tracks are sized columns times rows and zero-filled up front; the parser writes into them in
    // place.
    std::vector<Track> tracks(columns.size(), Track(static_cast<std::size_t>(summary->rows), 0.0));
    CsvParser parser(&tracks, text.c_str());
    if (!parser.parse())
        return mismatch();

    // The LiveDataHeader takes the long type name first, then the short one.
    auto dataset = std::make_shared<DcDataset>(LiveDataHeader(jobType, jobTypeShort, std::move(columns)),
                                               std::move(summary->jobInfo), std::move(tracks));
    // With one section or none, the new dataset's included-dataset list is left as constructed.
    if (sections.size() > 1)
        dataset->includedDatasets = std::move(sections);
    return dataset;
}
