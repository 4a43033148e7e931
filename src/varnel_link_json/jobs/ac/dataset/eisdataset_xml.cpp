/*
 * Writes an impedance dataset as an AC <dataset> XML element and builds one back from such an
 * element. On writing, each column class goes into <configuration> and every column into
 * <data-structure> tagged with its group urn, then the sections, one data CSV holding all columns
 * side by side, and one wave CSV per sync path. On reading, the <data-structure> columns are
 * grouped by urn with their positions, each column class claims its urn's group, the data CSV is
 * parsed into one track per declared column, and every group then takes its tracks by position.
 * Wave tables are paired with sync paths by order, and the file version selects the legacy wave
 * format and the potentiostat polynomial's element name.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/common/dataset_xml.h"
#include "varnel_link_json/xml/csvparser.h"
#include "varnel_link_json/xml/csvtablewriter.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <fmt/format.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reports the error and yields nullptr, so a reader can stop with a single `return fail(...)`.
std::shared_ptr<DataSet> fail(VXml::DeserializationContext& context, std::string_view message) {
    context.reportError(makeResourceContentError(message));
    return nullptr;
}

// One <coefficient> child per coefficient, in coefficient order; the reader takes them back in
// document order.
void appendPolynomialElement(const UserPolynomial& polynomial, tinyxml2::XMLElement* parent,
                             const char* name) {
    tinyxml2::XMLElement* element = parent->InsertNewChildElement(name);
    for (double coefficient : polynomial.coefficients)
        VXml::appendTextElement(element, "coefficient", VXml::doubleToXmlText17g(coefficient));
}

// {0, 1} and not valid unless the child exists with at least two coefficients that all read as numbers.
UserPolynomial readPolynomialChildElement(const tinyxml2::XMLElement* parent, const char* name, bool& valid) {
    // Cleared first so that every early return below leaves the polynomial marked invalid.
    valid = false;
    const tinyxml2::XMLElement* element = parent->FirstChildElement(name);
    if (element == nullptr)
        return {};
    std::vector<double> coefficients;
    for (const tinyxml2::XMLElement* c = element->FirstChildElement("coefficient"); c != nullptr;
         c = c->NextSiblingElement("coefficient")) {
        double value{};
        const char* text = c->GetText();
        // A single missing or unreadable coefficient rejects the whole polynomial instead of being
        // skipped.
        if (text == nullptr || !VXml::parseXmlDouble(text, value))
            return {};
        coefficients.push_back(value);
    }
    // Zero or one coefficient is refused, so a valid polynomial always has at least two
    // coefficients.
    if (coefficients.size() < 2)
        return {};
    valid = true;
    return UserPolynomial(std::move(coefficients));
}

// Meta columns are passed an empty group urn, which is how the reader tells them apart from class
// columns; every column is typed "double".
void appendXmlColumnElements(const std::vector<ColumnHeader>& columns, const std::string& groupUrn,
                             tinyxml2::XMLElement* dataStructure) {
    for (const ColumnHeader& column : columns) {
        tinyxml2::XMLElement* element = dataStructure->InsertNewChildElement("column");
        element->SetAttribute("urn", groupUrn.c_str());
        element->SetAttribute("name", column.dimension.c_str());
        element->SetAttribute("type", "double");
        element->SetAttribute("unit", column.unit.c_str());
    }
}

tinyxml2::XMLElement* appendColumnClass(tinyxml2::XMLElement* configuration, const char* type,
                                        const std::string& urn) {
    tinyxml2::XMLElement* element = configuration->InsertNewChildElement("column-class");
    element->SetAttribute("type", type);
    element->SetAttribute("urn", urn.c_str());
    return element;
}

// Only declared here; the single definition is the ImpedanceDataHeader specialisation below, so
// calling it with any other header type fails to link.
template <class Header> void appendColumnClassElement(const Header&, tinyxml2::XMLElement*, const char*);

template <>
void appendColumnClassElement<ImpedanceDataHeader>(const ImpedanceDataHeader& header,
                                                   tinyxml2::XMLElement* configuration, const char* type) {
    // The urn comes from getUri(), the same value the impedance's columns and CSV urns use, so the
    // reader can match class and columns.
    tinyxml2::XMLElement* element = appendColumnClass(configuration, type, header.getUri());
    element->SetAttribute("numerator", header.numerator.c_str());
    element->SetAttribute("denominator", header.denominator.c_str());
    element->SetAttribute("impedance_name", header.impedance_name.c_str());
}

// The data table: every group's columns side by side, meta first, then sync paths, impedances, async paths
// and potentiostats; the third header line holds each column's group urn.
class EisCsvWriter {
public:
    explicit EisCsvWriter(std::uint64_t rows) : rows(rows) {}

    // Needs `values` to hold at least as many tracks as `columns` has entries; only pointers are
    // kept, so the dataset must outlive writeTo.
    void appendDataHeaderColumns(const std::vector<ColumnHeader>& columns, const std::string& groupUrn,
                                 const std::vector<EisDataset::Track>& values) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            names.push_back(columns[i].dimension);
            units.push_back(columns[i].unit);
            urns.push_back(groupUrn);
            // A pointer into the dataset, not a copy of the track.
            tracks.push_back(&values[i]);
        }
    }

    void writeTo(tinyxml2::XMLElement* csv, std::uint64_t sectionLimit) {
        // Without columns there is no table at all, as in the DC element.
        if (tracks.empty())
            return;
        CsvTableWriter writer(csv, sectionLimit);
        writer.beginTable();
        // Views into the stored strings; the same vector is refilled for the unit line and the urn
        // line.
        std::vector<std::string_view> line(names.begin(), names.end());
        writer.appendHeaderLine(line);
        line.assign(units.begin(), units.end());
        writer.appendHeaderLine(line);
        line.assign(urns.begin(), urns.end());
        writer.appendHeaderLine(line);
        // Each track is read at indices 0 to rows-1, so every track must be at least `rows` long,
        // which acceptSerializer checks through hasConsistentShape.
        for (std::uint64_t row = 0; row < rows; ++row)
            writer.appendRow(tracks.size(), [&](std::size_t column) { return (*tracks[column])[row]; });
        writer.finish();
    }

private:
    std::uint64_t rows;
    std::vector<std::string> names, units, urns;
    std::vector<const EisDataset::Track*> tracks;
};

// The columns of one group urn, with their positions in <data-structure>, so that each group takes its own
// values even when a file does not list the columns group by group.
struct UrnColumns {
    std::vector<ColumnHeader> headers;
    std::vector<std::size_t> positions;
};
using ColumnsByUrn = std::map<std::string, UrnColumns>;

// Moves the group out and leaves an empty one behind, so a second column class with the same urn
// claims no columns; an unknown urn also yields no columns.
UrnColumns takeColumns(ColumnsByUrn& columnsByUrn, const std::string& urn) {
    const auto found = columnsByUrn.find(urn);
    if (found == columnsByUrn.end())
        return {};
    UrnColumns taken = std::move(found->second);
    // Reset explicitly because a moved-from vector's contents are not guaranteed to be empty.
    found->second = {};
    return taken;
}

// Moves tracks out of `parsed`; each position is taken once because takeColumns hands each group
// out only once. Every position must be below parsed.size().
std::vector<EisDataset::Track> takeValues(std::vector<EisDataset::Track>& parsed,
                                          const std::vector<std::size_t>& positions) {
    std::vector<EisDataset::Track> values;
    values.reserve(positions.size());
    for (std::size_t position : positions)
        values.push_back(std::move(parsed[position]));
    return values;
}

// Holds a path's header together with its column positions until the data table has been parsed.
struct PathClass {
    PathDataHeader header;
    std::vector<std::size_t> positions;
};

// The path is recorded and its columns are claimed even when the polynomial is invalid; the
// returned flag lets the caller reject the file.
bool readPathColumnClass(ColumnsByUrn& columnsByUrn, const tinyxml2::XMLElement* element,
                         const std::string& urn, std::vector<PathClass>& paths) {
    PathClass path;
    path.header.uri = urn;
    path.header.name = VXml::attributeText(element, "name");
    bool valid = false;
    path.header.polynomial = readPolynomialChildElement(element, "polynomial", valid);
    UrnColumns columns = takeColumns(columnsByUrn, urn);
    path.header.columns = std::move(columns.headers);
    path.positions = std::move(columns.positions);
    paths.push_back(std::move(path));
    return valid;
}

} // namespace

void EisDataset::acceptSerializer(VXml::XmlSerializer& serializer) const {
    // Rows are written across every column of the header; a short or missing column would be read past
    // its end.
    if (!hasConsistentShape()) {
        // Only the error is set; serializer.result stays untouched, so no partial element is
        // handed out.
        serializer.error = makeResourceContentError(
            "the impedance dataset's columns do not have the shape its header describes");
        return;
    }
    tinyxml2::XMLDocument* document = serializer.document;
    tinyxml2::XMLElement* dataset = document->NewElement("dataset");
    dataset->SetAttribute("type", "AC");
    dataset->SetAttribute("job-type-short", header.measurement_type_short.c_str());
    dataset->SetAttribute("job-type", header.measurement_type.c_str());
    tinyxml2::XMLElement* configuration = dataset->InsertNewChildElement("configuration");
    tinyxml2::XMLElement* dataStructure = dataset->InsertNewChildElement("data-structure");

    EisCsvWriter csvWriter(rowCount);
    // Meta columns come first in <data-structure> and in the table, with an empty urn.
    appendXmlColumnElements(header.columns, "", dataStructure);
    csvWriter.appendDataHeaderColumns(header.columns, "", meta);
    // Indexes values[i] in step with headers[i]; the shape check above makes both the same length.
    const auto appendPaths = [&](const std::vector<PathDataHeader>& headers, const Block& values,
                                 const char* type) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            const PathDataHeader& path = headers[i];
            tinyxml2::XMLElement* element = appendColumnClass(configuration, type, path.uri);
            element->SetAttribute("name", path.name.c_str());
            appendPolynomialElement(path.polynomial, element, "polynomial");
            appendXmlColumnElements(path.columns, path.uri, dataStructure);
            csvWriter.appendDataHeaderColumns(path.columns, path.uri, values[i]);
        }
    };
    // The order here (paths, impedances, async paths, potentiostats) fixes both the
    // <data-structure> order and the table's column order.
    appendPaths(header.paths, paths, "path");
    for (std::size_t i = 0; i < header.impedances.size(); ++i) {
        const ImpedanceDataHeader& impedance = header.impedances[i];
        appendColumnClassElement(impedance, configuration, "impedance");
        appendXmlColumnElements(impedance.columns, impedance.getUri(), dataStructure);
        csvWriter.appendDataHeaderColumns(impedance.columns, impedance.getUri(), impedances[i]);
    }
    appendPaths(header.async_paths, asyncPaths, "async-path");
    for (std::size_t i = 0; i < header.potentiostats.size(); ++i) {
        const PotentiostatDataHeader& potentiostat = header.potentiostats[i];
        tinyxml2::XMLElement* element = appendColumnClass(configuration, "potentiostat", potentiostat.uri);
        appendPolynomialElement(potentiostat.polynomial, element, "polynomial");
        appendXmlColumnElements(potentiostat.columns, potentiostat.uri, dataStructure);
        csvWriter.appendDataHeaderColumns(potentiostat.columns, potentiostat.uri, potentiostats[i]);
    }

    // Sections are written before the CSV elements.
    appendSectionsElement(this, dataset);

    tinyxml2::XMLElement* csv = dataset->InsertNewChildElement("csv");
    csv->SetAttribute("type", "data");
    // The data <csv> element is always added, but stays empty when no column exists; the reader
    // then finds it with an empty text.
    csvWriter.writeTo(csv, serializer.csv_section_limit);

    // One wave table per sync path, in header order; the reader pairs wave tables with sync paths
    // by that same order.
    for (std::size_t i = 0; i < header.paths.size(); ++i) {
        tinyxml2::XMLElement* waveCsv = dataset->InsertNewChildElement("csv");
        waveCsv->SetAttribute("type", "wave");
        waveCsv->SetAttribute("urn", header.paths[i].uri.c_str());
        CsvTableWriter writer(waveCsv, serializer.csv_section_limit);
        writer.beginTable();
        for (const Track& wave : pathWaves[i])
            writer.appendWave(wave);
        writer.finish();
    }
    // The result is set only once every element has been built.
    serializer.result = dataset;
}

std::shared_ptr<DataSet> EisDataset::buildFromXmlElement(tinyxml2::XMLElement* element,
                                                         VXml::DeserializationContext& context) {
    // Versions up to 2 use fixed-size legacy wave tables and versions below 4 name the
    // potentiostat polynomial "potentiostatic_polynomial".
    const std::uint64_t version = context.file_version;
    const std::string jobTypeShort = VXml::attributeText(element, "job-type-short");
    const std::string jobType = VXml::attributeText(element, "job-type");

    const tinyxml2::XMLElement* configuration = element->FirstChildElement("configuration");
    const tinyxml2::XMLElement* dataStructure = element->FirstChildElement("data-structure");
    if (configuration == nullptr || dataStructure == nullptr)
        return fail(context, "AC <dataset> is missing its <configuration> or <data-structure> element");

    ColumnsByUrn columnsByUrn;
    // Counts columns across all urns, so each column's position is its index in the parsed data
    // table.
    std::size_t declaredColumns = 0;
    for (const tinyxml2::XMLElement* column = dataStructure->FirstChildElement("column"); column != nullptr;
         column = column->NextSiblingElement("column"), ++declaredColumns) {
        // Columns are grouped by urn in document order; a group is created on first sight, so the
        // meta group exists as soon as one column has an empty urn.
        UrnColumns& group = columnsByUrn[VXml::attributeText(column, "urn")];
        group.headers.emplace_back(VXml::attributeText(column, "name"), VXml::attributeText(column, "unit"),
                                   VXml::attributeText(column, "urn"));
        group.positions.push_back(declaredColumns);
    }

    std::vector<PathClass> syncPaths, asyncPaths;
    std::vector<std::size_t> legacyWaveSizes;
    std::vector<ImpedanceDataHeader> impedances;
    std::vector<std::vector<std::size_t>> impedancePositions;
    std::vector<PotentiostatDataHeader> potentiostats;
    std::vector<std::vector<std::size_t>> potentiostatPositions;
    // Column classes of any other type are ignored, and their urn's columns stay unclaimed.
    for (const tinyxml2::XMLElement* columnClass = configuration->FirstChildElement("column-class");
         columnClass != nullptr; columnClass = columnClass->NextSiblingElement("column-class")) {
        const std::string type = VXml::attributeText(columnClass, "type");
        const std::string urn = VXml::attributeText(columnClass, "urn");
        if (type == "path") {
            if (!readPathColumnClass(columnsByUrn, columnClass, urn, syncPaths))
                return fail(context,
                            "<column-class type=\"path\" urn=\"" + urn + "\"> has no valid <polynomial>");
            // Collected only for sync paths and in their order, so legacyWaveSizes[i] belongs to
            // syncPaths[i] below.
            if (version <= 2)
                legacyWaveSizes.push_back(VXml::Legacy::readPathWaveSize(columnClass));
        } else if (type == "async-path") {
            if (!readPathColumnClass(columnsByUrn, columnClass, urn, asyncPaths))
                return fail(context, "<column-class type=\"async_path\" urn=\"" + urn +
                                         "\"> has no valid <polynomial>");
        } else if (type == "impedance") {
            // tinyxml2 gives nullptr for an absent attribute, so a missing numerator or
            // denominator is told apart from an empty one.
            const char* numerator = columnClass->Attribute("numerator");
            const char* denominator = columnClass->Attribute("denominator");
            if (numerator == nullptr || denominator == nullptr)
                return fail(context, "<column-class type=\"impedance\" urn=\"" + urn +
                                         "\"> is missing its 'numerator' or 'denominator' attribute");
            UrnColumns columns = takeColumns(columnsByUrn, urn);
            impedances.emplace_back(numerator, denominator, std::move(columns.headers),
                                    VXml::attributeText(columnClass, "impedance_name"));
            impedancePositions.push_back(std::move(columns.positions));
        } else if (type == "potentiostat") {
            // For example a version 3 file is read from <potentiostatic_polynomial> and a version
            // 4 file from <polynomial>.
            const char* polynomialName = version < 4 ? "potentiostatic_polynomial" : "polynomial";
            bool valid = false;
            PotentiostatDataHeader potentiostat;
            potentiostat.uri = urn;
            potentiostat.polynomial = readPolynomialChildElement(columnClass, polynomialName, valid);
            if (!valid)
                return fail(context, "<column-class type=\"potentiostat\" urn=\"" + urn +
                                         "\"> has no valid <" + polynomialName + ">");
            UrnColumns columns = takeColumns(columnsByUrn, urn);
            potentiostat.columns = std::move(columns.headers);
            potentiostats.push_back(std::move(potentiostat));
            potentiostatPositions.push_back(std::move(columns.positions));
        }
    }

    // On failure this returns nullptr without reporting any further error here.
    auto read = readDatasetSections(element, "AC", context);
    if (!read)
        return nullptr;
    std::vector<DatasetInfo>& sections = read->sections;
    SectionsSummary* summary = &read->summary;
    // The row count is taken from the sections summary, not from the CSV text.
    const std::uint64_t rows = summary->rows;

    const tinyxml2::XMLElement* dataCsv = nullptr;
    std::vector<const tinyxml2::XMLElement*> waveCsvs;
    // When several data tables exist the last one is used; <csv> elements of other types are
    // skipped.
    for (const tinyxml2::XMLElement* csv = element->FirstChildElement("csv"); csv != nullptr;
         csv = csv->NextSiblingElement("csv")) {
        const std::string type = VXml::attributeText(csv, "type");
        if (type == "data")
            dataCsv = csv;
        else if (type == "wave")
            waveCsvs.push_back(csv);
    }
    if (dataCsv == nullptr)
        return fail(context, "AC <dataset> has no <csv type=\"data\"> element");

    std::vector<Track> parsed;
    const ElementText text(dataCsv);
    // An empty data table leaves `parsed` empty, which the meta check below then rejects whenever
    // three or more meta columns are declared.
    if (!text.empty()) {
        const auto mismatch = [&] {
            return fail(context,
                        fmt::format("the AC data table does not match the declared {} columns x {} rows",
                                    declaredColumns, rows));
        };
        // The row count comes from the file: a text too short to hold it is refused before anything is
        // sized by it. This also bounds the wave tables' row count below.
        if (!CsvParser::tableFitsText(text.size(), rows, declaredColumns))
            return mismatch();
        // Sized column by column: a prototype column would be made even when no column is declared, and
        // the row count is only bounded by the text for tables that have columns.
        parsed.resize(declaredColumns);
        // Each column is pre-sized to `rows` zeros, so a track the parser does not fill still has
        // the full row length.
        for (Track& column : parsed)
            column.assign(static_cast<std::size_t>(rows), 0.0);
        CsvParser parser(&parsed, text.c_str());
        if (!parser.parse())
            return mismatch();
    }

    UrnColumns metaColumns = takeColumns(columnsByUrn, "");
    // At least three meta columns are required. For example, with 3 meta columns and an empty
    // table, parsed.size() is 0, which is below 3, so the dataset is refused.
    if (metaColumns.headers.size() < 3 || parsed.size() < metaColumns.headers.size())
        return fail(context, fmt::format("AC <dataset> does not contain the expected meta data columns "
                                         "(frequency, periods, time): found {} declared and {} parsed",
                                         metaColumns.headers.size(), parsed.size()));

    // From here the table parsed, so it holds every declared column and every position is in range.
    std::vector<Track> metaValues = takeValues(parsed, metaColumns.positions);
    // Each Block holds one vector of tracks per class, in the order the classes appeared in
    // <configuration>.
    Block pathValues, impedanceValues, asyncValues, potentiostatValues;
    for (const PathClass& path : syncPaths)
        pathValues.push_back(takeValues(parsed, path.positions));
    for (const auto& positions : impedancePositions)
        impedanceValues.push_back(takeValues(parsed, positions));
    for (const PathClass& path : asyncPaths)
        asyncValues.push_back(takeValues(parsed, path.positions));
    for (const auto& positions : potentiostatPositions)
        potentiostatValues.push_back(takeValues(parsed, positions));

    // Wave tables are paired with sync paths only by position, so their counts must match exactly.
    if (waveCsvs.size() != syncPaths.size())
        return fail(context, fmt::format("AC <dataset> declares {} sync paths but carries {} wave tables",
                                         syncPaths.size(), waveCsvs.size()));
    Block waves(syncPaths.size());
    for (std::size_t i = 0; i < syncPaths.size(); ++i) {
        const ElementText waveText(waveCsvs[i]);
        // Version 3 and later tables hold variable-length waves; older ones are parsed as `rows`
        // waves of legacyWaveSizes[i] samples each.
        if (version >= 3) {
            CsvParser parser(&waves[i], waveText.c_str());
            if (!parser.parseWaveVariable())
                return fail(context,
                            fmt::format("the wave table of sync path {} is malformed for file format "
                                        "version {}",
                                        i, version));
        } else if (!VXml::Legacy::parseFixedSizeWaveTable(
                       waves[i], waveText.c_str(), static_cast<std::size_t>(rows), legacyWaveSizes[i])) {
            return fail(context,
                        fmt::format("the legacy wave table of sync path {} does not match {} rows of {} "
                                    "samples",
                                    i, rows, legacyWaveSizes[i]));
        }
        // A path may carry fewer waves than rows but never more; `rows` is already bounded by the
        // data text's size.
        if (waves[i].size() > rows)
            return fail(context, fmt::format("sync path {} carries {} waves but the dataset has only {} rows",
                                             i, waves[i].size(), rows));
    }

    // The header is rebuilt from the attributes and the classes read above, keeping each kind's
    // document order, which the value blocks share.
    LiveDataHeaderEis header;
    header.measurement_type = jobType;
    header.measurement_type_short = jobTypeShort;
    header.columns = std::move(metaColumns.headers);
    header.impedances = std::move(impedances);
    for (PathClass& path : syncPaths)
        header.paths.push_back(std::move(path.header));
    for (PathClass& path : asyncPaths)
        header.async_paths.push_back(std::move(path.header));
    header.potentiostats = std::move(potentiostats);
    auto dataset =
        std::make_shared<EisDataset>(std::move(header), std::move(impedanceValues), std::move(pathValues),
                                     std::move(waves), std::move(asyncValues), std::move(potentiostatValues),
                                     std::move(metaValues), std::move(summary->jobInfo));
    // Sections are kept on the dataset only when there is more than one of them.
    if (sections.size() > 1)
        dataset->includedDatasets = std::move(sections);
    return dataset;
}
