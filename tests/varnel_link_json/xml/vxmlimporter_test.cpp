/*
 * Checks that the importer reads files back: a saved DC dataset round-trips, and format versions 1
 * to 4 import while other versions are refused. Impedance files are read in the layout of the
 * version they declare, and faults in the envelope or the file come back as distinct error codes.
 * Two helpers build file texts of the kind older writers produced, with the version, root name,
 * declared type or impedance layout spliced in. This lets each test vary one part of the envelope
 * while the payload stays the same. Import results carry the built object together with the
 * information block, and the typed entry points also check the object's type.
 */
#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlexporter.h"
#include "varnel_link_json/xml/vxmlimporter.h"
#include "xmltestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using xml_test::makeDcDataset;
using xml_test::ScratchFolder;
using xml_test::threeColumns;
using xml_test::writeFile;

// A file as an older writer produced it by hand: the DC dataset and job information layout is the same
// in every format version.
std::string handWrittenFile(const std::string& version, const std::string& rootName = "dataset",
                            const std::string& declaredType = "dataset") {
    // rootName is used for both the opening and the closing root tag. The table has three header
    // rows (names, units, URNs) and then three data rows; the version test checks its last
    // voltage, 0.52, and the job information fields.
    return R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<)" + rootName +
           R"(>
  <varnel-fileinfo>
    <type>)" +
           declaredType + R"(</type>
    <file-version>)" +
           version + R"(</file-version>
    <creation-timestamp>2019-05-01T08:00:00</creation-timestamp>
    <generator>bench</generator>
    <generator-version>0.9</generator-version>
    <comment>cell A</comment>
  </varnel-fileinfo>
  <dataset type="DC" job-type-short="OCV" job-type="open circuit voltage">
    <data-structure>
      <column name="time" type="double" unit="s" urn=""/>
      <column name="voltage" type="double" unit="V" urn="MAIN:1:POT"/>
    </data-structure>
    <sections>
      <section type="DC" job-type-short="OCV" job-type="open circuit voltage" length="3" time-start="0">
        <job-info>
          <job-id>17</job-id>
          <status>FAILED</status>
          <status-detail>SAFETY_LIMIT_OCCURRED</status-detail>
          <created>a</created><started>b</started><ended>c</ended>
          <type>ocv</type>
          <stop-conditions>
            <stop-condition><type>max</type><parameters><for_dimension>voltage</for_dimension><maximum>1.5</maximum></parameters></stop-condition>
          </stop-conditions>
          <meta><entry name="cell" value="A"/></meta>
          <options><option name="bypass_queue" value="true"/></options>
          <message>file not found: 'x'</message>
          <last-error>
            <number>524288</number><code>FILE_NOT_FOUND</code><message>file not found: '{0}'</message>
            <message-parameters><parameter type="string">x</parameter></message-parameters>
          </last-error>
        </job-info>
      </section>
    </sections>
    <csv type="data"><![CDATA[
time;voltage
s;V
;MAIN:1:POT
0;0.5
0.10000000000000001;0.51
0.20000000000000001;0.52
]]></csv>
  </dataset>
</)" + rootName +
           ">\n";
}

// A successful import counts as a failed expectation and returns NONE, so the caller's comparison
// of codes fails as well.
ErrorCodeEnum importError(const std::string& content) {
    const auto imported = VXml::VXmlImporter().importFromMemory(content);
    EXPECT_FALSE(imported);
    return imported ? ErrorCodeEnum::NONE : imported.error().code;
}

// An impedance file in the layout of `version`: versions 1 and 2 carry fixed-size wave tables (the size
// on the path's column class), versions 1 to 3 name the potentiostat's polynomial
// <potentiostatic_polynomial>.
std::string handWrittenImpedanceFile(int version, int declaredVersion) {
    // Versions 1 and 2 use fixed-size wave tables, marked by a wave-size attribute and two extra
    // lines before the rows.
    const bool legacyWaves = version <= 2;
    const std::string polynomial = version < 4 ? "potentiostatic_polynomial" : "polynomial";
    // The legacy table has two rows of three values each; the newer table's rows have 3 and 2
    // values.
    const std::string waves = legacyWaves ? "\nsamples\nV\n1;2;3\n4;5;6\n" : "\n1;2;3\n4;5\n";
    // The layout and the declared version are passed separately, so tests can build a file whose
    // layout does not match its declared version.
    return R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<dataset>
  <varnel-fileinfo><type>dataset</type><file-version>)" +
           std::to_string(declaredVersion) + R"(</file-version></varnel-fileinfo>
  <dataset type="AC" job-type-short="EIS" job-type="impedance spectroscopy">
    <configuration>
      <column-class type="path" urn="P:U" name="voltage")" +
           (legacyWaves ? R"( wave-size="3")" : "") + R"(>
        <polynomial><coefficient>0</coefficient><coefficient>1</coefficient></polynomial>
      </column-class>
      <column-class type="impedance" urn="P:U/P:I" numerator="P:U" denominator="P:I" impedance_name="Z"/>
      <column-class type="potentiostat" urn="POT">
        <)" +
           polynomial + R"(><coefficient>0.5</coefficient><coefficient>2</coefficient></)" + polynomial + R"(>
      </column-class>
    </configuration>
    <data-structure>
      <column urn="" name="frequency" type="double" unit="Hz"/>
      <column urn="" name="periods" type="double" unit=""/>
      <column urn="" name="time" type="double" unit="s"/>
      <column urn="P:U" name="dc" type="double" unit="V"/>
      <column urn="P:U/P:I" name="|impedance|" type="double" unit="Ohm"/>
      <column urn="POT" name="bias" type="double" unit="V"/>
    </data-structure>
    <sections>
      <section type="AC" job-type-short="EIS" job-type="impedance spectroscopy" length="2" time-start="0">
        <job-info><job-id>eis-7</job-id><status>FINISHED</status><type>eis</type></job-info>
      </section>
    </sections>
    <csv type="data"><![CDATA[
frequency;periods;time;dc;|impedance|;bias
Hz;;s;V;Ohm;V
;;;P:U;P:U/P:I;POT
1000;5;0;0.1;50;0.5
100;5;0.05;0.2;60;0.5
]]></csv>
    <csv type="wave" urn="P:U"><![CDATA[)" +
           waves + R"(]]></csv>
  </dataset>
</dataset>
)";
}

} // namespace

TEST(XmlImporter, SavedDatasetImportsEqual) {
    ScratchFolder folder;
    const auto path = folder.path / "cv.xml";
    // Three tracks of three rows each; the tiny values ±1e-9 check that precision survives the
    // round trip.
    auto dataset = makeDcDataset(threeColumns(), {{0, 0.1, 0.2}, {1, 2, 3}, {-1e-9, 0, 1e-9}});
    ASSERT_TRUE(VXml::VXmlExporter("gen", "1").saveAsFileStandalone(*dataset, path, "note").isNone());

    const VXml::VXmlImporter importer;
    // importFromFile returns the built object together with the information block it read.
    const auto imported = importer.importFromFile(path);
    ASSERT_TRUE(imported) << imported.error().getMessageFormatted();
    const auto dc = std::dynamic_pointer_cast<DcDataset>(imported->object);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->getHeader().columns, dataset->getHeader().columns);
    // expectSameTracks compares doubles by value and treats NaN as equal to NaN.
    xml_test::expectSameTracks(dc->getTracks(), dataset->getTracks());
    EXPECT_EQ(dc->getJobInfo().job_meta, dataset->getJobInfo().job_meta);

    // readFileInfo reads the information block alone, and must agree with the block returned by a
    // full import.
    const auto info = importer.readFileInfo(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, imported->file_info);
    EXPECT_EQ(info->comment, "note");
    EXPECT_EQ(info->generator, "gen");

    // importObjectFromFile<T> also requires the object to be a T. A DC dataset read as a
    // Measurement is refused as content.
    EXPECT_TRUE(importer.importObjectFromFile<DcDataset>(path));
    const auto asMeasurement = importer.importObjectFromFile<VXml::Measurement>(path);
    ASSERT_FALSE(asMeasurement);
    EXPECT_EQ(asMeasurement.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);

    // The bare element reads back; a standalone text does not, since its root is the wrapper.
    const auto bare = VXml::VXmlExporter().serialize(*dataset);
    // deserialize expects the payload element as the root, so the bare text works while the
    // standalone file does not.
    ASSERT_TRUE(bare);
    const auto fromBare = importer.deserialize(*bare);
    ASSERT_TRUE(fromBare);
    ASSERT_NE(std::dynamic_pointer_cast<DcDataset>(*fromBare), nullptr);
    EXPECT_FALSE(importer.deserialize(xml_test::readFile(path)));
    // An element name with no known reader is TYPE_NAME_UNKNOWN.
    EXPECT_EQ(importer.deserialize("<sample/>").error().code, ErrorCodeEnum::TYPE_NAME_UNKNOWN);
}

TEST(XmlImporter, OlderFormatVersionsImportAndNewerOnesAreRefused) {
    // "4.0" is accepted as version 4.
    for (const char* version : {"1", "2", "3", "4", "4.0"}) {
        const auto imported = VXml::VXmlImporter().importFromMemory(handWrittenFile(version));
        ASSERT_TRUE(imported) << version << ": " << imported.error().getMessageFormatted();
        const auto dc = std::dynamic_pointer_cast<DcDataset>(imported->object);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->getRowCount(), 3u);
        // Track 1 is the voltage column; row 2 holds 0.52.
        EXPECT_EQ(dc->getTracks()[1][2], 0.52);
        const JobInfo& job = dc->getJobInfo();
        EXPECT_EQ(job.job_id, "17");
        EXPECT_EQ(job.status, JobStatusEnum::FAILED);
        EXPECT_EQ(job.status_detail, JobStatusDetailEnum::SAFETY_LIMIT_OCCURRED);
        EXPECT_EQ(job.error.code, ErrorCodeEnum::FILE_NOT_FOUND);
        // The {0} placeholder of the stored message is filled with the parameter 'x'.
        EXPECT_EQ(job.error.getMessageFormatted(), "file not found: 'x'");
        EXPECT_TRUE(job.options.bypass_queue);
        ASSERT_EQ(job.stop_conditions.size(), 1u);
        EXPECT_EQ(imported->file_info.comment, "cell A");
    }
    // A newer version, zero, an empty text, infinity, a huge number and a negative number are all
    // refused as unsupported versions, not as invalid content.
    for (const char* version : {"5", "0", "", "inf", "1e30", "-1"}) {
        const auto imported = VXml::VXmlImporter().importFromMemory(handWrittenFile(version));
        ASSERT_FALSE(imported) << version;
        EXPECT_EQ(imported.error().code, ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED) << version;
    }
    ScratchFolder folder;
    writeFile(folder.path / "v5.xml", handWrittenFile("5"));
    const auto refused = VXml::VXmlImporter().importFromFile(folder.path / "v5.xml");
    ASSERT_FALSE(refused);
    // The error from a file import names the file's path as its first parameter.
    EXPECT_EQ(std::get<std::string>(refused.error().message_parameters.at(0)),
              (folder.path / "v5.xml").native());
    // readFileInfo still reads a version-5 block, since it checks no version.
    const auto info = VXml::VXmlImporter().readFileInfo(folder.path / "v5.xml");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->file_version, 5u);
}

TEST(XmlImporter, ImpedanceFilesOfEveryVersionImportInTheirOwnLayout) {
    using Waves = std::vector<std::vector<double>>;
    // Here each layout is declared with its own version.
    for (int version = 1; version <= 4; ++version) {
        const auto imported = VXml::VXmlImporter().importObjectFromMemory<EisDataset>(
            handWrittenImpedanceFile(version, version));
        ASSERT_TRUE(imported) << version << ": " << imported.error().getMessageFormatted();
        const EisDataset& eis = **imported;
        EXPECT_EQ(eis.getFrequencies(), (std::vector<double>{1000, 100})) << version;
        // Impedance metadata (0, 0) is the |impedance| column: 50 and 60.
        EXPECT_EQ(eis.getImpedancesMetaData(0, 0), (std::vector<double>{50, 60})) << version;
        EXPECT_EQ(eis.getImpedancesHeaders()[0].impedance_name, "Z") << version;
        // The polynomial is read from either element name, depending on the version.
        EXPECT_EQ(eis.getPotentiostatsDataHeaders()[0].polynomial, (UserPolynomial{0.5, 2})) << version;
        EXPECT_EQ(eis.getPotentiostatsMetaData(0, 0), (std::vector<double>{0.5, 0.5})) << version;
        // Legacy files give rows of the declared wave size; newer files keep each row's own
        // length.
        EXPECT_EQ(eis.getPathWaves(0),
                  version <= 2 ? (Waves{{1, 2, 3}, {4, 5, 6}}) : (Waves{{1, 2, 3}, {4, 5}}))
            << version;
        EXPECT_EQ(eis.getJobInfo().job_id, "eis-7") << version;
    }
    // The readers apply the version the file declares: a layout of another version is refused.
    for (const auto& [layout, declared] : {std::pair{4, 3}, std::pair{3, 4}, std::pair{3, 2}}) {
        // Each pair puts one version's layout under another version's number: a version 4
        // polynomial name declared as 3, a version 3 name declared as 4, and a table without a
        // wave size declared as 2.
        const auto imported =
            VXml::VXmlImporter().importFromMemory(handWrittenImpedanceFile(layout, declared));
        ASSERT_FALSE(imported) << layout << " as " << declared;
        EXPECT_EQ(imported.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
    // Version 5 is refused by its number before its layout is examined.
    EXPECT_EQ(VXml::VXmlImporter().importFromMemory(handWrittenImpedanceFile(4, 5)).error().code,
              ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED);
}

TEST(XmlImporter, EnvelopeFaultsAreReportedByCode) {
    // A dataset root declaring the type varnel-measurement is refused as invalid content, not as
    // an unknown type.
    EXPECT_EQ(importError(handWrittenFile("4", "dataset", "varnel-measurement")),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // A root and type of "sample" have no reader at all.
    EXPECT_EQ(importError(handWrittenFile("4", "sample", "sample")), ErrorCodeEnum::TYPE_NAME_UNKNOWN);
    // An information block with no payload after it.
    EXPECT_EQ(importError(R"(<dataset><varnel-fileinfo><type>dataset</type><file-version>4</file-version>)"
                          R"(</varnel-fileinfo></dataset>)"),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // Half of a valid file is no longer well-formed XML; the parse error is reported as invalid
    // content.
    const std::string whole = handWrittenFile("4");
    EXPECT_EQ(importError(whole.substr(0, whole.size() / 2)), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(importError("<dataset/>"), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // An empty text, a root without an information block, and a document that holds only a comment
    // all give the same code.
    EXPECT_EQ(importError(""), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    EXPECT_EQ(importError("<?xml version=\"1.0\"?><!-- nothing -->"),
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // Deep nesting is refused by the parser rather than exhausting the stack.
    EXPECT_EQ(importError(std::string(100000, '<')), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // 5000 nested elements that are never closed.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>";
    EXPECT_EQ(importError(deep), ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

TEST(XmlImporter, FileFaultsAreReportedByCode) {
    ScratchFolder folder;
    const VXml::VXmlImporter importer;
    EXPECT_EQ(importer.importFromFile(folder.path / "missing.xml").error().code,
              ErrorCodeEnum::FILE_NOT_FOUND);
    // A folder in place of a file is reported as FILE_NOT_FOUND, the same as a missing path.
    EXPECT_EQ(importer.importFromFile(folder.path).error().code, ErrorCodeEnum::FILE_NOT_FOUND);
    // An empty file gets its own code, both from a full import and from readFileInfo.
    writeFile(folder.path / "empty.xml", "");
    EXPECT_EQ(importer.importFromFile(folder.path / "empty.xml").error().code, ErrorCodeEnum::FILE_IS_EMPTY);
    EXPECT_EQ(importer.readFileInfo(folder.path / "empty.xml").error().code, ErrorCodeEnum::FILE_IS_EMPTY);
}

TEST(XmlImporter, InformationBlockIsLookedForOnlyNearTheStart) {
    ScratchFolder folder;
    const std::string file = handWrittenFile("4");
    // The position just after the root's opening tag; the payload's tag has attributes and so does
    // not match "<dataset>".
    const std::size_t at = file.find("<dataset>") + 9;
    // A comment of 70000 bytes in front of the block.
    const std::string late = file.substr(0, at) + "<!--" + std::string(70000, 'x') + "-->" + file.substr(at);
    // The 70000-byte comment in front of the block pushes it beyond the leading part of the file
    // that readFileInfo searches.
    writeFile(folder.path / "late.xml", late);
    const VXml::VXmlImporter importer;
    EXPECT_EQ(importer.readFileInfo(folder.path / "late.xml").error().code,
              ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // A full import parses the whole file and still finds the block.
    EXPECT_TRUE(importer.importFromFile(folder.path / "late.xml"));
    // Given the whole text in memory, the block is found despite the comment.
    const auto fromMemory = importer.readFileInfoFromMemory(late);
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(fromMemory->generator, "bench");
}
