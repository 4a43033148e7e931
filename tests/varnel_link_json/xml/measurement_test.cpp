/*
 * Tests Measurement files written by VXmlExporter and read by VXmlImporter. The tests cover
 * dataset order, an empty measurement, a single bad dataset failing the whole measurement in
 * either direction, and where a hardware-info block may stand. measurementFile builds a version 4
 * file around given content, so the importer can be tested on hand-written children.
 */
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlexporter.h"
#include "varnel_link_json/xml/vxmlimporter.h"
#include "xmltestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using xml_test::makeDcDataset;
using xml_test::threeColumns;

// The outer varnel-measurement root holds the file info block and then an inner varnel-measurement
// element, whose children are the given content.
std::string measurementFile(const std::string& inner) {
    return "<varnel-measurement><varnel-fileinfo><type>varnel-measurement</type><file-version>4</"
           "file-version>"
           "</varnel-fileinfo><varnel-measurement>" +
           inner + "</varnel-measurement></varnel-measurement>";
}

} // namespace

TEST(MeasurementXml, DatasetsComeBackInFileOrder) {
    VXml::Measurement measurement;
    // The first dataset has three columns and three tracks of two values each. The second has one
    // column and one value, 7, so its tracks must come back exactly as {{7}}.
    measurement.datasets.push_back(makeDcDataset(threeColumns(), {{0, 1}, {2, 3}, {4, 5}}, "first"));
    measurement.datasets.push_back(makeDcDataset({{"t", "s", ""}}, {{7}}, "second"));
    const auto text = VXml::VXmlExporter().serializeAsFileStandalone(measurement, "two runs");
    ASSERT_TRUE(text) << text.error().getMessageFormatted();
    const auto imported = VXml::VXmlImporter().importObjectFromMemory<VXml::Measurement>(*text);
    ASSERT_TRUE(imported) << imported.error().getMessageFormatted();
    ASSERT_EQ((*imported)->datasets.size(), 2u);
    EXPECT_EQ((*imported)->datasets[0]->getJobInfo().job_id, "first");
    EXPECT_EQ((*imported)->datasets[1]->getJobInfo().job_id, "second");
    // The cast checks that the concrete DcDataset type survives the import, not just the base
    // dataset.
    const auto second = std::dynamic_pointer_cast<DcDataset>((*imported)->datasets[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getTracks(), (std::vector<std::vector<double>>{{7}}));
}

TEST(MeasurementXml, EmptyMeasurementIsValid) {
    // With these export options, an empty measurement is written as just a self-closing root
    // element. deserialize returns a base pointer, which must cast back to Measurement.
    const auto text = VXml::VXmlExporter(VXml::ExportOptions{"", "", true}).serialize(VXml::Measurement());
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "<varnel-measurement/>");
    const auto read = VXml::VXmlImporter().deserialize(*text);
    ASSERT_TRUE(read);
    const auto measurement = std::dynamic_pointer_cast<VXml::Measurement>(*read);
    ASSERT_NE(measurement, nullptr);
    EXPECT_TRUE(measurement->datasets.empty());
    // Other children are ignored.
    EXPECT_TRUE(VXml::VXmlImporter().importFromMemory(measurementFile("<note>x</note>")));
}

TEST(MeasurementXml, OneBadDatasetFailsTheWholeMeasurement) {
    const auto good = VXml::VXmlExporter().serialize(*makeDcDataset(threeColumns(), {{0}, {1}, {2}}));
    ASSERT_TRUE(good);
    // A valid dataset followed by an empty dataset element fails the import as a whole with
    // RESOURCE_CONTENT_INVALID, instead of keeping the good one.
    const auto imported = VXml::VXmlImporter().importFromMemory(measurementFile(*good + "<dataset/>"));
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);

    // A dataset that cannot be written refuses the measurement, with the dataset's reason.
    VXml::Measurement measurement;
    // The middle track holds one value while the others hold two, so the exporter refuses to write
    // the dataset.
    measurement.datasets.push_back(makeDcDataset(threeColumns(), {{0, 1}, {2}, {4, 5}}));
    const auto refused = VXml::VXmlExporter().serialize(measurement);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
}

TEST(MeasurementXml, HardwareInfoIsReadWhereverItStands) {
    const std::string hardware = "<hardware-info><workstation serial_number='first'/><paths/><potentiostats/>"
                                 "<cards/></hardware-info>";
    const auto good = VXml::VXmlExporter().serialize(*makeDcDataset(threeColumns(), {{0}, {1}, {2}}));
    ASSERT_TRUE(good);
    const auto imported = VXml::VXmlImporter().importObjectFromMemory<VXml::Measurement>(
        measurementFile(*good + hardware + "<hardware-info/>"));
    ASSERT_TRUE(imported) << imported.error().getMessageFormatted();
    ASSERT_TRUE((*imported)->hardware_info);
    EXPECT_EQ((*imported)->hardware_info->workstation.serial_number, "first");
    EXPECT_EQ((*imported)->datasets.size(), 1u);

    // A broken hardware-info block placed before the dataset fails the import with the same code:
    // either an empty block or a path without its attributes.
    for (const std::string bad : {"<hardware-info/>", "<hardware-info><workstation/><paths><path/></paths>"
                                                      "<potentiostats/><cards/></hardware-info>"}) {
        const auto refused = VXml::VXmlImporter().importFromMemory(measurementFile(bad + *good));
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    }
    // An earlier dataset error stays the reported one.
    EXPECT_FALSE(VXml::VXmlImporter().importFromMemory(measurementFile("<dataset/><hardware-info/>")));
}
