/*
 * Tests the XML mapping of HardwareInfo in both directions. hardwareInfoToXmlNode builds an
 * element owned by a document, print attaches and prints it, and readBack parses text and runs
 * hardwareInfoFromXmlNode, which reports success through its return value. The tests check three
 * things: a full and an empty object survive a round trip, a missing or broken required part sets
 * the result to false while the other parts are still read, and unreadable attribute values fall
 * back to defaults instead of failing.
 */
#include "varnel_link_json/xml/hardwareinfo_xml.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

// Every part is filled with values a careless writer could lose: markup characters and quotes in
// the system name, a tiny and a many-digit double, a negative gain index, a non-default mode, and
// a card whose five fields are all empty.
HardwareInfo sampleHardware() {
    HardwareInfo info;
    info.workstation = {7,
                        "SN-1",
                        "KM3",
                        "2.1.0",
                        "b42",
                        "uuid-9",
                        "00:11:22:33:44:55",
                        "lab <A> & \"B\"",
                        WorkstationModeEnum::EMULATION};
    PathInfo path{"/dev/path/1", "MAIN:1:I", "simultan", "shunt", 0.1, {}, {}};
    path.gain_ranges = {{0, true, 1.0}, {-3, false, 1e-12}};
    path.filter_ranges = {{2, true, 123456.789}};
    info.paths = {path, PathInfo{"/dev/path/2", "MAIN:2:U", "acq", "voltage", 1.0, {}, {}}};
    PotentiostatInfo pot{"/dev/pot/1", "MAIN:1:POT", "POT-A", "P123", "fw 3", true, 16, {}, {}, {}, {}};
    pot.current_ranges = {{1, true, 0.01, 100.0}};
    pot.voltage_ranges = {{0, 10.0}};
    pot.bandwidth_ranges = {{4, false}};
    pot.compliance_ranges = {{5, 30.5}};
    info.potentiostats = {pot};
    info.cards = {{"main", "M", "C1", "1.0", "rev b"}, {"", "", "", "", ""}};
    return info;
}

// A parse failure is only recorded through EXPECT, so the reader still runs on whatever root the
// document holds. The returned object starts default-constructed, so anything the reader skips
// stays at its default.
HardwareInfo readBack(const std::string& text, bool& ok) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    HardwareInfo info;
    ok = VXml::hardwareInfoFromXmlNode(info, doc.RootElement());
    return info;
}

// The element must come from doc because it is inserted into doc. Compact printing (the second
// printer argument) leaves out whitespace and newlines, which the exact string comparison in the
// first test relies on.
std::string print(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* element) {
    doc.InsertEndChild(element);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

const std::string EMPTY_TREE = "<workstation/><paths/><potentiostats/><cards/>";

} // namespace

TEST(HardwareInfoXml, WritesAndReadsBackEqual) {
    // Both the filled sample and a default object must come back equal, and the reader must report
    // success for each. The printed text is streamed on failure to show what was written.
    for (const HardwareInfo& info : {sampleHardware(), HardwareInfo{}}) {
        tinyxml2::XMLDocument doc;
        const std::string text = print(doc, VXml::hardwareInfoToXmlNode(info, doc));
        bool ok = false;
        EXPECT_EQ(readBack(text, ok), info) << text;
        EXPECT_TRUE(ok);
    }
    // The exact output for a default object: protocol_version 0, empty string attributes, mode
    // NORMAL, and the four child lists in a fixed order.
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(
        print(doc, VXml::hardwareInfoToXmlNode(HardwareInfo{}, doc)),
        "<hardware-info><workstation protocol_version=\"0\" serial_number=\"\" model_name=\"\" "
        "firmware_version=\"\" firmware_build_id=\"\" cpu_card_uuid=\"\" system_mac=\"\" system_name=\"\" "
        "mode=\"NORMAL\"/><paths/><potentiostats/><cards/></hardware-info>");
}

TEST(HardwareInfoXml, RequiredPartsFailTheirListOnly) {
    struct Case {
        const char* name;
        std::string inner;
        bool ok;
    };
    const Case cases[] = {
        {"no cards", "<workstation/><paths/><potentiostats/>", false},
        {"no workstation", "<paths/><potentiostats/><cards/>", false},
        {"card without symbol",
         "<workstation/><paths/><potentiostats/><cards><card name='a' symbol='b' serialnumber='' firmware='' "
         "hardware=''/><card name='a' serialnumber='' firmware='' hardware=''/></cards>",
         false},
        {"path without filter_ranges",
         "<workstation/><paths><path url='u' urn='n' sampling='s' source='x'><gain_ranges/></path></paths>"
         "<potentiostats/><cards/>",
         false},
        {"path with empty containers and no relevance",
         "<workstation/><paths><path url='u' urn='n' sampling='s' source='x'><gain_ranges/><filter_ranges/>"
         "</path><other/></paths><potentiostats/><cards/>",
         true},
        {"potentiostat without compliance_ranges",
         "<workstation/><paths/><potentiostats><potentiostat url='' urn='' identifier='' serialnumber='' "
         "software=''><current_ranges/><voltage_ranges/><bandwidth_ranges/></potentiostat></potentiostats>"
         "<cards/>",
         false},
    };
    for (const Case& c : cases) {
        // ok starts at the opposite of the expected result, so a reader that never assigns ok
        // makes the case fail.
        bool ok = !c.ok;
        readBack("<hardware-info>" + c.inner + "</hardware-info>", ok);
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    // A failed part leaves what the other parts read.
    bool ok = true;
    // The cards list is missing, so the result is false, but the serial number from the
    // workstation part is still kept.
    const HardwareInfo partial = readBack(
        "<hardware-info><workstation serial_number='S'/><paths/><potentiostats/></hardware-info>", ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(partial.workstation.serial_number, "S");
    // A null root returns false and writes nothing: the target must still equal a fresh sample.
    HardwareInfo untouched = sampleHardware();
    EXPECT_FALSE(VXml::hardwareInfoFromXmlNode(untouched, nullptr));
    EXPECT_EQ(untouched, sampleHardware());
}

TEST(HardwareInfoXml, LenientValues) {
    bool ok = false;
    // Lowercase 'emulation' and protocol_version 'x' leave the workstation at its defaults.
    // Relevance 'abc' reads as 0. A bare gain_range reads as all defaults. Index 4294967297 (2^32
    // + 1) keeps only its low 32 bits and reads as 1, and 'maybe' reads as false. The second paths
    // element, whose bare path would fail, is not read, so the result is still true.
    const HardwareInfo info = readBack(
        "<hardware-info><workstation mode='emulation' protocol_version='x'/><paths><path url='u' urn='n' "
        "sampling='s' source='x' relevance='abc'><gain_ranges><gain_range/><gain_range index='4294967297' "
        "enabled='maybe' nominal_gain='2.5'/></gain_ranges><filter_ranges/></path></paths><potentiostats/>"
        "<cards/><paths><path/></paths></hardware-info>",
        ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.workstation, WorkstationInfo{});
    ASSERT_EQ(info.paths.size(), 1u);
    EXPECT_EQ(info.paths[0].relevance, 0.0);
    EXPECT_EQ(info.paths[0].gain_ranges, (std::vector<GainRange>{{0, false, 0.0}, {1, false, 2.5}}));
}
