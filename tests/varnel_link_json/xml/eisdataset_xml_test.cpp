/*
 * Tests EIS datasets in the XML format, both alone and inside a whole measurement with hardware
 * information. makeEisDataset builds a dataset with every column group, writeDataset and
 * readDataset carry it through text, and expectSameEis compares it group by group with the
 * original. AcElement is a valid hand-written AC element that each case edits, so
 * HandWrittenElements can check one fault at a time under a given format version. Other tests
 * cover saving to a file, independence from the C locale, tables cut into many sections, and
 * column order in data-structure.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlexporter.h"
#include "varnel_link_json/xml/vxmlimporter.h"
#include "xmltestsupport.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

using xml_test::readDataset;
using xml_test::writeDataset;
using Track = EisDataset::Track;
using Block = EisDataset::Block;

// Builds a path header from its four parts. It is used for both sync and async paths.
PathDataHeader path(std::string uri, std::string name, std::vector<ColumnHeader> columns,
                    UserPolynomial polynomial) {
    PathDataHeader header;
    header.uri = std::move(uri);
    header.name = std::move(name);
    header.columns = std::move(columns);
    header.polynomial = std::move(polynomial);
    return header;
}

// Two sync paths with waves (one of them empty), an impedance, an async path and a potentiostat; names and
// units carry the characters the table text must clean or split.
std::shared_ptr<EisDataset> makeEisDataset(const std::string& id = "eis-1") {
    // The three meta columns are frequency, periods and time. The header is moved into the dataset
    // at the end.
    LiveDataHeaderEis h;
    h.measurement_type = "impedance spectroscopy";
    h.measurement_type_short = "EIS";
    h.columns = {{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}};
    // The second voltage column has a semicolon in its name and a CDATA terminator in its unit.
    // The current path has an empty polynomial.
    h.paths = {path("P:U", "voltage", {{"dc", "V"}, {"ampl;itude", "V]]>x"}}, UserPolynomial{0.5, 2, 1e-3}),
               path("P:I", "current", {{"dc", "A"}}, UserPolynomial{})};
    // Names the voltage path as numerator and the current path as denominator, by uri, with an
    // empty impedance name.
    h.impedances.emplace_back("P:U", "P:I",
                              std::vector<ColumnHeader>{{"|impedance|", "Ohm"}, {"phase", "rad"}}, "");
    // The async unit contains a line feed, which the table text must not treat as a row break.
    h.async_paths = {path("P:T", "temperature", {{"value", "degC\nraw"}}, UserPolynomial{-273.15, 1})};
    PotentiostatDataHeader pot;
    // A CDATA terminator in the potentiostat uri must survive in its attribute.
    pot.uri = "POT]]>1";
    pot.columns = {{"bias", "V"}};
    // A coefficient one step above 1 checks that polynomials are written with full precision.
    pot.polynomial = UserPolynomial{0.1, 1.0000000000000002};
    h.potentiostats = {pot};
    // Four rows, with f giving each row's frequency as the first of the three meta tracks passed
    // last.
    const Track f{1e5, 1e3, 10, 0.1};
    const Track counting{1, 2, 3, 4};
    // In the third block, the first path has an empty wave at row 1 and {4} at row 2, as the
    // import test checks.
    return std::make_shared<EisDataset>(
        std::move(h), Block{{Track{10.5, 11, 12, 13}, Track{-0.1, 0.2, -0.3, 0.4}}},
        Block{{counting, Track{1e-12, 2, 3, 4}}, {Track{-1, -2, -3, -4}}},
        Block{{Track{1, 2, 3}, Track{}, Track{4}}, {Track{5}, Track{6, 7}, Track{}}},
        Block{{Track{20, 21, 22, 23}}}, Block{{Track{0.5, 0.5, 0.5, 0.5}}},
        std::vector<Track>{f, Track{1, 1, 2, 3}, Track{0, 1.5, 3, 4.5}}, xml_test::makeJobInfo(id));
}

// Compares dimension and unit only, so a difference in urn is not caught here.
void expectSameColumns(const std::vector<ColumnHeader>& actual, const std::vector<ColumnHeader>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].dimension, expected[i].dimension);
        EXPECT_EQ(actual[i].unit, expected[i].unit);
    }
}

// Compares every group's header texts and each column's data through its getter, plus each path's
// waves and the job id and parameters. Async paths are compared only on polynomial, columns and
// data, not on uri or name.
void expectSameEis(const EisDataset& actual, const EisDataset& expected) {
    const LiveDataHeaderEis& a = actual.getHeader();
    const LiveDataHeaderEis& e = expected.getHeader();
    EXPECT_EQ(a.measurement_type, e.measurement_type);
    EXPECT_EQ(a.measurement_type_short, e.measurement_type_short);
    ASSERT_EQ(actual.getRowCount(), expected.getRowCount());
    expectSameColumns(a.columns, e.columns);
    for (std::size_t c = 0; c < e.columns.size(); ++c)
        EXPECT_EQ(actual.getMetaColumn(c), expected.getMetaColumn(c));
    ASSERT_EQ(a.paths.size(), e.paths.size());
    for (std::size_t i = 0; i < e.paths.size(); ++i) {
        EXPECT_EQ(a.paths[i].uri, e.paths[i].uri);
        EXPECT_EQ(a.paths[i].name, e.paths[i].name);
        EXPECT_EQ(a.paths[i].polynomial, e.paths[i].polynomial);
        expectSameColumns(a.paths[i].columns, e.paths[i].columns);
        for (std::size_t c = 0; c < e.paths[i].columns.size(); ++c)
            EXPECT_EQ(actual.getPathMetaData(i, c), expected.getPathMetaData(i, c));
        EXPECT_EQ(actual.getPathWaves(i), expected.getPathWaves(i));
    }
    ASSERT_EQ(a.impedances.size(), e.impedances.size());
    for (std::size_t i = 0; i < e.impedances.size(); ++i) {
        EXPECT_EQ(a.impedances[i].numerator, e.impedances[i].numerator);
        EXPECT_EQ(a.impedances[i].denominator, e.impedances[i].denominator);
        EXPECT_EQ(a.impedances[i].impedance_name, e.impedances[i].impedance_name);
        expectSameColumns(a.impedances[i].columns, e.impedances[i].columns);
        for (std::size_t c = 0; c < e.impedances[i].columns.size(); ++c)
            EXPECT_EQ(actual.getImpedancesMetaData(i, c), expected.getImpedancesMetaData(i, c));
    }
    ASSERT_EQ(a.async_paths.size(), e.async_paths.size());
    for (std::size_t i = 0; i < e.async_paths.size(); ++i) {
        EXPECT_EQ(a.async_paths[i].polynomial, e.async_paths[i].polynomial);
        expectSameColumns(a.async_paths[i].columns, e.async_paths[i].columns);
        for (std::size_t c = 0; c < e.async_paths[i].columns.size(); ++c)
            EXPECT_EQ(actual.getAsyncPathData(i, c), expected.getAsyncPathData(i, c));
    }
    ASSERT_EQ(a.potentiostats.size(), e.potentiostats.size());
    for (std::size_t i = 0; i < e.potentiostats.size(); ++i) {
        EXPECT_EQ(a.potentiostats[i].uri, e.potentiostats[i].uri);
        EXPECT_EQ(a.potentiostats[i].polynomial, e.potentiostats[i].polynomial);
        expectSameColumns(a.potentiostats[i].columns, e.potentiostats[i].columns);
        for (std::size_t c = 0; c < e.potentiostats[i].columns.size(); ++c)
            EXPECT_EQ(actual.getPotentiostatsMetaData(i, c), expected.getPotentiostatsMetaData(i, c));
    }
    EXPECT_EQ(actual.getJobInfo().job_id, expected.getJobInfo().job_id);
    EXPECT_EQ(actual.getJobInfo().parameters, expected.getJobInfo().parameters);
}

// One path, one potentiostat and one card. The path's 0.75 is later looked for in the written text
// as its relevance.
HardwareInfo makeHardware() {
    HardwareInfo info;
    info.workstation.serial_number = "KM3-0042";
    info.workstation.protocol_version = 12;
    PathInfo p{"/path/1",       "P:U", "simultan", "voltage", 0.75, {{0, true, 1}, {1, false, 10}},
               {{0, true, 1e4}}};
    info.paths = {p};
    info.potentiostats = {
        {"/pot/1", "POT", "main", "S1", "fw", true, 16, {{0, true, 1e-3, 1000}}, {}, {}, {}}};
    info.cards = {{"cpu", "C", "1", "2", "3"}};
    return info;
}

// A hand-written AC element around the given parts.
struct AcElement {
    // A column class for path P with polynomial 0, 1. It is the only class the valid element
    // declares.
    std::string configuration = R"(<column-class type="path" urn="P" name="v"><polynomial>)"
                                R"(<coefficient>0</coefficient><coefficient>1</coefficient></polynomial>)"
                                R"(</column-class>)";
    // Four columns: the three meta columns with an empty urn, then dc, which belongs to P.
    std::string columns = R"(<column urn="" name="frequency"/><column urn="" name="periods"/>)"
                          R"(<column urn="" name="time"/><column urn="P" name="dc"/>)";
    // One AC section of length 2, which matches the two table rows below.
    std::string sections = R"(<section type="AC" job-type-short="EIS" job-type="eis" length="2" )"
                           R"(time-start="0"><job-info/></section>)";
    // The header lines give names, units, then urns. The third line ";;;P" ties the dc column to
    // P.
    std::string data = "\nfrequency;periods;time;dc\nHz;;s;V\n;;;P\n1;2;3;4\n5;6;7;8\n";
    // One wave per data row for P: "1;2" has two samples, and ";" reads back as an empty wave.
    std::string waves = "<csv type=\"wave\" urn=\"P\"><![CDATA[\n1;2\n;\n]]></csv>";
    // The tag names can be changed to make the configuration or sections element go missing.
    std::string configurationTag = "configuration";
    std::string sectionsTag = "sections";

    // Builds the parts in this order: configuration, data-structure, sections, the data csv, then
    // the wave tables.
    std::string text() const {
        return "<dataset type=\"AC\"><" + configurationTag + ">" + configuration + "</" + configurationTag +
               "><data-structure>" + columns + "</data-structure><" + sectionsTag + ">" + sections + "</" +
               sectionsTag + "><csv type=\"data\"><![CDATA[" + data + "]]></csv>" + waves + "</dataset>";
    }
};

} // namespace

// Saves a DC and an EIS dataset with hardware info to a file and imports them. Datasets keep their
// order, so index 0 is cast to DC and index 1 to EIS.
TEST(EisDatasetXml, MeasurementWithHardwareAndJobInformationSavesAndImportsEqual) {
    const auto dc = xml_test::makeDcDataset(xml_test::threeColumns(), {{0, 1}, {0.1, -2}, {1e-9, 3}}, "dc-1");
    const auto eis = makeEisDataset();
    const VXml::Measurement measurement({dc, eis}, makeHardware());
    xml_test::ScratchFolder folder;
    const auto file = folder.path / "run.xml";
    const ErrorObject saved = VXml::VXmlExporter().saveAsFileStandalone(measurement, file, "both kinds");
    ASSERT_TRUE(saved.isNone()) << saved.getMessageFormatted();

    const auto imported = VXml::VXmlImporter().importObjectFromFile<VXml::Measurement>(file);
    ASSERT_TRUE(imported) << imported.error().getMessageFormatted();
    const VXml::Measurement& back = **imported;
    EXPECT_EQ(back.hardware_info, measurement.hardware_info);
    ASSERT_EQ(back.datasets.size(), 2u);
    const auto dcBack = std::dynamic_pointer_cast<DcDataset>(back.datasets[0]);
    const auto eisBack = std::dynamic_pointer_cast<EisDataset>(back.datasets[1]);
    ASSERT_TRUE(dcBack && eisBack);
    EXPECT_EQ(dcBack->getTracks(), dc->getTracks());
    EXPECT_EQ(dcBack->getJobInfo().job_id, "dc-1");
    expectSameEis(*eisBack, *eis);
    // The empty wave keeps its place, so the waves after it stay on their rows.
    EXPECT_EQ(eisBack->getPathWaves(0)[1], Track{});
    EXPECT_EQ(eisBack->getWaveForRow(0, 2), (Track{4}));
}

TEST(EisDatasetXml, MeasurementFilesDoNotDependOnTheCLocale) {
    // A host program (a Python script, for one) may set a locale whose decimal separator is a comma.
    struct CommaLocale {
        // The previous locale name is copied into a string, because the text setlocale returns can
        // be overwritten by later setlocale calls.
        std::string previous = std::setlocale(LC_ALL, nullptr);
        bool active = false;
        CommaLocale() {
            for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                                     "it_IT.UTF-8", "es_ES.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
                // A locale that loads but still uses a dot is passed over.
                if (std::setlocale(LC_ALL, name) != nullptr &&
                    std::string(std::localeconv()->decimal_point) == ",") {
                    active = true;
                    return;
                }
            }
            std::setlocale(LC_ALL, previous.c_str());
        }
        ~CommaLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    } locale;
    if (!locale.active)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Confirms that printf-style formatting now prints a comma, so the checks below really run
    // under a comma locale.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    ASSERT_STREQ(printed, "0,5");

    const auto dc = xml_test::makeDcDataset(xml_test::threeColumns(), {{0.1, 1.5}, {-2.25, 1e-7}, {3, 4}});
    const auto eis = makeEisDataset();
    const VXml::Measurement measurement({dc, eis}, makeHardware());
    const auto text = VXml::VXmlExporter().serializeAsFileStandalone(measurement);
    ASSERT_TRUE(text) << text.error().getMessageFormatted();
    // The first row joins the first value of each track, 0.1, -2.25 and 3, with dots. 0.1 appears
    // in its round-trip form. The relevance and a polynomial coefficient must also be written with
    // a dot.
    EXPECT_NE(text->find("0.10000000000000001;-2.25;3\n"), std::string::npos);
    EXPECT_NE(text->find("relevance=\"0.75\""), std::string::npos);
    EXPECT_NE(text->find("<coefficient>0.001</coefficient>"), std::string::npos);

    // Reading from memory must parse the dot texts correctly while the comma locale is still
    // active.
    const auto imported = VXml::VXmlImporter().importObjectFromMemory<VXml::Measurement>(*text);
    ASSERT_TRUE(imported) << imported.error().getMessageFormatted();
    EXPECT_EQ((*imported)->hardware_info, measurement.hardware_info);
    ASSERT_EQ((*imported)->datasets.size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<DcDataset>((*imported)->datasets[0])->getTracks(), dc->getTracks());
    expectSameEis(*std::dynamic_pointer_cast<EisDataset>((*imported)->datasets[1]), *eis);
}

TEST(EisDatasetXml, TablesCutIntoManySectionsReadBackEqual) {
    const auto eis = makeEisDataset();
    // A size of 1 makes the writer cut the table into many sections.
    const std::string text = writeDataset(*eis, 1);
    // find with no start returns the first CDATA opening, so a row text found after it begins a
    // later section.
    EXPECT_GT(text.find("<![CDATA[1;1;0;"), text.find("<![CDATA[")); // a row begins a later section
    const auto read = readDataset(text);
    ASSERT_TRUE(read.eis()) << read.error->getMessageFormatted();
    expectSameEis(*read.eis(), *eis);
    // Header cells are cleaned in the table and kept whole in <data-structure>.
    EXPECT_NE(text.find("ampl,itude"), std::string::npos);
    // The CDATA terminator in the unit is kept in its attribute, with > escaped as &gt;.
    EXPECT_NE(text.find("unit=\"V]]&gt;x\""), std::string::npos);
}

// The meta columns have two rows, but the path's only column holds one value. Writing must
// therefore fail with no result element and an error.
TEST(EisDatasetXml, ADatasetWhoseColumnsDoNotMatchItsHeaderIsRefused) {
    LiveDataHeaderEis h;
    h.columns = {{"frequency", "Hz"}, {"periods", ""}, {"time", "s"}};
    h.paths = {path("P", "v", {{"dc", "V"}}, {})};
    const EisDataset shortPath(std::move(h), {}, Block{{Track{1}}}, Block{{}}, {}, {},
                               std::vector<Track>{{1, 2}, {1, 2}, {1, 2}}, JobInfo());
    tinyxml2::XMLDocument document;
    VXml::XmlSerializer serializer;
    serializer.document = &document;
    shortPath.acceptSerializer(serializer);
    EXPECT_EQ(serializer.result, nullptr);
    ASSERT_TRUE(serializer.error);
    EXPECT_EQ(serializer.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

// Each case is one AcElement edited by a lambda and read under the given format version. It must
// load only when ok is set, and a refusal that reports an error must use RESOURCE_CONTENT_INVALID.
TEST(EisDatasetXml, HandWrittenElements) {
    // Starts from a fresh valid element for each case, so the edits of different cases never
    // combine.
    const auto with = [](auto change) {
        AcElement element;
        change(element);
        return element.text();
    };
    // The two texts differ only in the polynomial's element name. In the cases below,
    // potentiostatic_polynomial is accepted only at version 3 and polynomial only at version 4.
    const std::string potentiostatic =
        R"(<column-class type="potentiostat" urn="Q"><potentiostatic_polynomial><coefficient>0</coefficient>)"
        R"(<coefficient>1</coefficient></potentiostatic_polynomial></column-class>)";
    const std::string potentiostat =
        R"(<column-class type="potentiostat" urn="Q"><polynomial><coefficient>0</coefficient>)"
        R"(<coefficient>1</coefficient></polynomial></column-class>)";
    struct Case {
        const char* name;
        std::string xml;
        std::uint64_t version;
        bool ok;
    };
    const Case cases[] = {
        {"valid", AcElement().text(), 4, true},
        {"unknown column class, its columns still in the table", with([](AcElement& e) {
             // A column class of an unknown type is skipped, but its column must still appear in
             // data-structure and in every table line.
             e.configuration += R"(<column-class type="reference" urn="R"/>)";
             e.columns += R"(<column urn="R" name="r"/>)";
             e.data = "\nf;p;t;dc;r\nHz;;s;V;\n;;;P;R\n1;2;3;4;9\n5;6;7;8;9\n";
         }),
         4, true},
        {"potentiostat polynomial by its old name",
         with([&](AcElement& e) { e.configuration += potentiostatic; }), 3, true},
        {"old name in a current file", with([&](AcElement& e) { e.configuration += potentiostatic; }), 4,
         false},
        {"current name in an old file", with([&](AcElement& e) { e.configuration += potentiostat; }), 3,
         false},
        {"no configuration", with([](AcElement& e) { e.configurationTag = "config"; }), 4, false},
        {"one coefficient", with([](AcElement& e) {
             // Replaces the path class with one whose polynomial has a single coefficient, which
             // is refused.
             e.configuration = R"(<column-class type="path" urn="P"><polynomial><coefficient>2</coefficient>)"
                               R"(</polynomial></column-class>)";
         }),
         4, false},
        {"coefficient not a number", with([](AcElement& e) {
             // Puts a class whose coefficient is not a number ahead of the valid path class.
             e.configuration =
                 R"(<column-class type="async-path" urn="A"><polynomial><coefficient>x</coefficient>)"
                 R"(<coefficient>1</coefficient></polynomial></column-class>)" +
                 e.configuration;
         }),
         4, false},
        {"impedance without denominator", with([](AcElement& e) {
             e.configuration += R"(<column-class type="impedance" urn="U/I" numerator="U"/>)";
         }),
         4, false},
        {"no sections", with([](AcElement& e) { e.sectionsTag = "section-list"; }), 4, false},
        {"bad section", with([](AcElement& e) { e.sections = "<section/>"; }), 4, false},
        {"no data table",
         AcElement().text().replace(AcElement().text().find("type=\"data\""), 11, "type=\"other\""), 4,
         false},
        {"row short of a field",
         with([](AcElement& e) { e.data = "\nf;p;t;dc\nHz;;s;V\n;;;P\n1;2;3\n5;6;7;8\n"; }), 4, false},
        {"row with an extra field", with([](AcElement& e) {
             // Appends a one-field line, then gives the first row a fifth field 0 by replacing its
             // first "4\n".
             e.data += "9\n";
             e.data.replace(e.data.find("4\n"), 2, "4;0\n");
         }),
         4, false},
        {"header short of a column",
         with([](AcElement& e) { e.data = "\nf;p;t\nHz;;s\n;;\n1;2;3;4\n5;6;7;8\n"; }), 4, false},
        {"too few rows", with([](AcElement& e) { e.data = "\nf;p;t;dc\nHz;;s;V\n;;;P\n1;2;3;4\n"; }), 4,
         false},
        {"a huge section length", with([](AcElement& e) {
             // The length becomes the uint64 maximum, far more rows than the two-row table holds.
             e.sections.replace(e.sections.find("\"2\""), 3, "\"18446744073709551615\"");
         }),
         4, false},
        {"section lengths overflowing together", with([](AcElement& e) {
             // Two sections of 9223372036854775808 rows each. Their sum is 2^64, which does not
             // fit in 64 bits.
             e.sections.replace(e.sections.find("\"2\""), 3, "\"9223372036854775808\"");
             e.sections += e.sections;
         }),
         4, false},
        {"a huge section length without any declared column", with([](AcElement& e) {
             // Everything but the section is removed, so the huge length must be refused even with
             // no columns.
             e.configuration.clear();
             e.columns.clear();
             e.waves.clear();
             e.sections.replace(e.sections.find("\"2\""), 3, "\"2305843009213693951\"");
         }),
         4, false},
        {"two meta columns", with([](AcElement& e) {
             // Only frequency and time are declared among the meta columns, with no periods
             // column.
             e.columns =
                 R"(<column urn="" name="frequency"/><column urn="" name="time"/><column urn="P" name="dc"/>)";
             e.data = "\nf;t;dc\nHz;s;V\n;;P\n1;3;4\n5;7;8\n";
         }),
         4, false},
        {"empty data table", with([](AcElement& e) { e.data.clear(); }), 4, false},
        {"wave table missing", with([](AcElement& e) { e.waves.clear(); }), 4, false},
        {"stray wave table", with([](AcElement& e) { e.waves += e.waves; }), 4, false},
        {"more waves than rows",
         with([](AcElement& e) { e.waves = "<csv type=\"wave\"><![CDATA[\n1\n2\n3\n]]></csv>"; }), 4, false},
        {"wave sample not a number", with([](AcElement& e) { e.waves = "<csv type=\"wave\">\n1;x\n</csv>"; }),
         4, false},
        {"legacy waves of the path's size", with([](AcElement& e) {
             // At version 2 the class gives wave-size in place of name. The wave table then has a
             // name line, a unit line, and one line of two samples per data row.
             e.configuration.replace(e.configuration.find(" name=\"v\""), 9, " wave-size=\"2\"");
             e.waves = "<csv type=\"wave\">\na;b\nV;V\n1;2\n3;4\n</csv>";
         }),
         2, true},
        {"legacy wave size beyond the text", with([](AcElement& e) {
             // A wave size much larger than the wave table text is refused.
             e.configuration.replace(e.configuration.find(" name=\"v\""), 9,
                                     " wave-size=\"4000000000000000\"");
             e.waves = "<csv type=\"wave\">\na;b\nV;V\n1;2\n3;4\n</csv>";
         }),
         2, false},
        {"legacy wave table short of a row", with([](AcElement& e) {
             // One wave line for two data rows is refused.
             e.configuration.replace(e.configuration.find(" name=\"v\""), 9, " wave-size=\"2\"");
             e.waves = "<csv type=\"wave\">\na;b\nV;V\n1;2\n</csv>";
         }),
         1, false},
    };
    for (const Case& c : cases) {
        // The version is passed along, so the same element can be valid under one version and
        // refused under another.
        const auto read = readDataset(c.xml, c.version);
        EXPECT_EQ(read.dataset != nullptr, c.ok) << c.name;
        // The code is compared only when an error was reported.
        if (!c.ok && read.error) {
            EXPECT_EQ(read.error->code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID) << c.name;
        }
    }
}

// Columns are assigned to their group by urn, not by their place in data-structure.
TEST(EisDatasetXml, ReadsColumnsByTheirGroupAndKeepsMergedSections) {
    AcElement element;
    // The path's column stands first in <data-structure>; it is still the path's.
    element.columns =
        R"(<column urn="P" name="dc"/><column urn="" name="frequency"/><column urn="" name="periods"/>)"
        R"(<column urn="" name="time"/>)";
    // The table lines follow the new column order, with dc first and its urn P in the first field
    // of the third header line.
    element.data = "\ndc;f;p;t\nV;Hz;;s\nP;;;\n4;1;2;3\n8;5;6;7\n";
    const std::string section = element.sections;
    // Two copies of the section declare four rows, so two more table rows are added. Both sections
    // must stay as included datasets.
    element.sections = section + section;
    element.data += "40;10;20;30\n80;50;60;70\n";
    const auto read = readDataset(element.text());
    ASSERT_TRUE(read.eis()) << read.error->getMessageFormatted();
    const EisDataset& eis = *read.eis();
    // The frequency column is now second, yet all four frequencies are read from it in row order.
    EXPECT_EQ(eis.getFrequencies(), (Track{1, 5, 10, 50}));
    EXPECT_EQ(eis.getPathMetaData(0, 0), (Track{4, 8, 40, 80}));
    EXPECT_EQ(eis.getPathsDataHeaders()[0].columns[0].urn, "P");
    EXPECT_EQ(eis.getIncludedDatasets().size(), 2u);
    // The one wave table still reads back as its two waves for path P.
    EXPECT_EQ(eis.getPathWaves(0), (Block::value_type{{1, 2}, {}}));
}
