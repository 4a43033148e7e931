/*
 * Checks how single values are turned into XML text and read back, and how Boost.Describe records
 * map onto a parameters element. Doubles are written in a shortest round-trip form and a 17-digit
 * form. Integers, bools, described enumerations and variants have fixed texts. The readers accept
 * prefixes, signs and hex but keep the initial value on text out of range. Record is described, so
 * the parameter functions write one child element per member in declaration order and read each
 * member from its first child of that name. The last tests cover the first-error rule of
 * DeserializationContext and the typed deserializer reached through its abstract base.
 */
#include "varnel_link_json/xml/xmlserializable.h"
#include "varnel_link_json/xml/xmlvalues.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

namespace {

enum class Coupling { POTENTIOSTATIC, GALVANOSTATIC, FRA_PROBE };
// Described, so enumerator names serve as the texts written and read.
BOOST_DESCRIBE_ENUM(Coupling, POTENTIOSTATIC, GALVANOSTATIC, FRA_PROBE)

using Property = std::variant<bool, int, double, std::string>;

// One member of each kind the value readers handle; in the Property variant the alternative order
// (bool, int, double, string) is the order the parser tries.
struct Record {
    double value{};
    bool flag{};
    std::uint64_t count{};
    std::int64_t offset{};
    std::uint8_t red{};
    std::string name;
    Coupling coupling{};
    Property property;
};
// This member order sets the order of the child elements, as the layout test at 851 shows.
BOOST_DESCRIBE_STRUCT(Record, (), (value, flag, count, offset, red, name, coupling, property))

constexpr double INF = std::numeric_limits<double>::infinity();

// Starts from initial, so text the reader refuses shows up as an unchanged value.
template <class T> T readText(const char* text, T initial) {
    T value = initial;
    VXml::parseXmlText(std::string_view(text), value);
    return value;
}

std::string print(const tinyxml2::XMLElement* element) {
    // The true argument selects compact printing, so expected texts carry no indentation.
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    return printer.CStr();
}

} // namespace

TEST(XmlValues, DoublesAreWrittenInTheShortestRoundTripForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Exponent form is used for 1e-04 and below and for 1e+05 and above; both NaN signs print as
    // "nan".
    const Case cases[] = {{0.1, "0.1"},
                          {100.0, "100"},
                          {0.00001, "1e-05"},
                          {3.0, "3"},
                          {0.001, "0.001"},
                          {0.0001, "1e-04"},
                          {100000.0, "1e+05"},
                          {10000.0, "10000"},
                          {-0.0, "-0"},
                          {-1.0, "-1"},
                          {INF, "inf"},
                          {-INF, "-inf"},
                          {1.2345678901234568e17, "123456789012345680"},
                          {1.2345678901234568e-17, "1.2345678901234568e-17"},
                          {std::numeric_limits<double>::quiet_NaN(), "nan"},
                          {-std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (const Case& c : cases)
        EXPECT_EQ(VXml::doubleToXmlText(c.value), c.text) << c.text;
    // The 17-digit form shows the full stored value of 0.1, while values exact in fewer digits,
    // such as 2, stay short.
    EXPECT_EQ(VXml::doubleToXmlText17g(0.1), "0.10000000000000001");
    EXPECT_EQ(VXml::doubleToXmlText17g(2.0), "2");
    EXPECT_EQ(VXml::doubleToXmlText17g(1e300), "1.0000000000000001e+300");
}

TEST(XmlValues, OtherValuesHaveTheirFixedTexts) {
    EXPECT_EQ(VXml::toXmlText(true), "true");
    EXPECT_EQ(VXml::toXmlText(false), "false");
    EXPECT_EQ(VXml::toXmlText(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    EXPECT_EQ(VXml::toXmlText(std::int64_t{-42}), "-42");
    EXPECT_EQ(VXml::toXmlText(std::uint8_t{200}), "200");
    EXPECT_EQ(VXml::toXmlText(Coupling::FRA_PROBE), "FRA_PROBE");
    // A value with no described enumerator prints as an empty text.
    EXPECT_EQ(VXml::toXmlText(static_cast<Coupling>(7)), "");
    // A variant prints the alternative it holds; the double 100 prints as "100".
    EXPECT_EQ(VXml::to_string_xml(Property{true}), "true");
    EXPECT_EQ(VXml::to_string_xml(Property{-7}), "-7");
    EXPECT_EQ(VXml::to_string_xml(Property{100.0}), "100");
    EXPECT_EQ(VXml::to_string_xml(Property{std::string("COM3")}), "COM3");
}

TEST(XmlValues, NumberReadersAreTolerantButNeverKeepPartOfAnOutOfRangeValue) {
    // Readers take a leading number and ignore what follows; text with no leading number leaves
    // the value unchanged.
    EXPECT_EQ(readText<double>("12abc", -1), 12);
    EXPECT_EQ(readText<double>("abc", -1), -1);
    EXPECT_EQ(readText<double>("  2.5", -1), 2.5);
    EXPECT_EQ(readText<double>("+2.5", -1), 2.5);
    EXPECT_EQ(readText<double>("0.10000000000000001", -1), 0.1);
    EXPECT_EQ(readText<double>("-inf", -1), -INF);
    EXPECT_TRUE(std::isnan(readText<double>("nan", -1)));
    EXPECT_EQ(readText<double>("0x10", -1), 16);
    // 1e999 overflows, so the initial value stays, not infinity.
    EXPECT_EQ(readText<double>("1e999", -1), -1);
    EXPECT_EQ(readText<double>("", -1), -1);
    EXPECT_EQ(readText<double>("--1", -1), -1);
    // After "0x" a sign is not a digit, so only the leading 0 is read.
    EXPECT_EQ(readText<double>("0x-1", -1), 0); // a sign after "0x" is no digit: the number 0
    EXPECT_EQ(readText<std::uint64_t>("0x-1", 7), 0u);

    EXPECT_EQ(readText<std::uint64_t>("18446744073709551615", 7), 18446744073709551615u);
    // One past the unsigned maximum, or a negative text, keeps the initial value.
    EXPECT_EQ(readText<std::uint64_t>("18446744073709551616", 7), 7u);
    EXPECT_EQ(readText<std::uint64_t>("-1", 7), 7u);
    EXPECT_EQ(readText<std::uint64_t>("0x1F", 7), 31u);
    EXPECT_EQ(readText<std::uint64_t>("12abc", 7), 12u);
    EXPECT_EQ(readText<std::uint64_t>("abc", 7), 7u);
    EXPECT_EQ(readText<std::uint8_t>("255", 7), 255);
    // 300 does not fit in 8 bits; the value is not wrapped to 300 mod 256 = 44.
    EXPECT_EQ(readText<std::uint8_t>("300", 7), 7); // not 44
    EXPECT_EQ(readText<std::int64_t>("-9223372036854775808", 7), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(readText<std::int64_t>("9223372036854775808", 7), 7);
    EXPECT_EQ(readText<std::int64_t>("-0x10", 7), -16);
    // 4294967297 is 2^32 + 1; it is refused instead of wrapped to 1.
    EXPECT_EQ(readText<std::int32_t>("4294967297", 7), 7); // not 1
    EXPECT_EQ(readText<int>("-2147483648", 7), std::numeric_limits<int>::min());
}

TEST(XmlValues, BoolAndEnumerationReaders) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Three spellings of each word are accepted, and any number counts, nonzero as true; -3 is
    // true.
    const Case cases[] = {{"true", true},   {"True", true},   {"TRUE", true},   {"1", true}, {"-3", true},
                          {"false", false}, {"False", false}, {"FALSE", false}, {"0", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(readText<bool>(c.text, !c.expected), c.expected) << c.text;
    }
    // Other words and mixed case leave the value unchanged.
    EXPECT_EQ(readText<bool>("yes", true), true);
    EXPECT_EQ(readText<bool>("tRUE", false), false);

    EXPECT_EQ(readText<Coupling>("GALVANOSTATIC", Coupling::POTENTIOSTATIC), Coupling::GALVANOSTATIC);
    // Enumerator names must match exactly: case and a trailing space both keep the initial value.
    EXPECT_EQ(readText<Coupling>("galvanostatic", Coupling::FRA_PROBE), Coupling::FRA_PROBE);
    EXPECT_EQ(readText<Coupling>("GALVANOSTATIC ", Coupling::FRA_PROBE), Coupling::FRA_PROBE);
}

TEST(XmlValues, VariantIsReadByTheFirstMatchingForm) {
    struct Case {
        const char* text;
        Property expected;
    };
    // Word texts are bools first, then whole numbers that fit an int, then any number as a double:
    // 3000000000 is too large for int. Everything else stays a string, including " 7", whose
    // leading space is kept.
    const Case cases[] = {{"true", true},
                          {"FALSE", false},
                          {"-7", -7},
                          {"100", 100},
                          {"+5", 5},
                          {"2.5", 2.5},
                          {"1e+05", 100000.0},
                          {"-inf", -INF},
                          {"3000000000", 3000000000.0},
                          {"COM3", std::string("COM3")},
                          {"1.5V", std::string("1.5V")},
                          {" 7", std::string(" 7")},
                          {"+-5", std::string("+-5")}};
    for (const Case& c : cases) {
        Property value = std::string("unset");
        VXml::parseXmlVariant(c.text, value);
        EXPECT_EQ(value, c.expected) << c.text;
    }
    Property nan = false;
    // "nan" becomes the double alternative, index 2.
    VXml::parseXmlVariant("nan", nan);
    ASSERT_EQ(nan.index(), 2u);
    EXPECT_TRUE(std::isnan(std::get<double>(nan)));

    // An empty child element and a missing child both leave the variant as it was.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    ASSERT_EQ(doc.Parse("<p><value/><other>1</other></p>"), tinyxml2::XML_SUCCESS);
    Property kept = 42;
    VXml::value_from_xml_element(kept, "value", doc.RootElement());
    VXml::value_from_xml_element(kept, "missing", doc.RootElement());
    EXPECT_EQ(kept, Property{42});
}

TEST(XmlValues, DescribedRecordsRoundTripThroughTheParametersElement) {
    // Includes negative zero, both infinities, the smallest subnormal and the largest double, so
    // the double text form must round-trip every one.
    const double doubles[] = {0.1, 1e-300, -0.0, INF, -INF, 5e-324, 1.7976931348623157e308};
    for (const double d : doubles) {
        Record record{d,   true,        18446744073709551615u, -9,
                      255, "a <b> & c", Coupling::FRA_PROBE,   Property{2.5}};
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        VXml::XmlSerializer serializer;
        serializer.document = &doc;
        VXml::parameter_element_to_xml(record, serializer);
        ASSERT_NE(serializer.result, nullptr);
        // The result is not attached anywhere, so the caller decides where it goes.
        EXPECT_EQ(serializer.result->Parent(), nullptr);

        // Through text, as a file would carry it.
        doc.InsertEndChild(serializer.result);
        // The record goes through printed text and a new parse, as it would through a file.
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        tinyxml2::XMLDocument reread(true, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(reread.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);

        const Record back = VXml::parameter_element_from_xml<Record>(reread.RootElement());
        EXPECT_EQ(back.value, d);
        EXPECT_EQ(std::signbit(back.value), std::signbit(d));
        EXPECT_EQ(back.flag, record.flag);
        EXPECT_EQ(back.count, record.count);
        EXPECT_EQ(back.offset, record.offset);
        EXPECT_EQ(back.red, record.red);
        EXPECT_EQ(back.name, record.name);
        EXPECT_EQ(back.coupling, record.coupling);
        EXPECT_EQ(back.property, record.property);
    }
}

TEST(XmlValues, ParametersElementLayoutAndTolerantReading) {
    tinyxml2::XMLDocument doc;
    VXml::XmlSerializer serializer;
    serializer.document = &doc;
    VXml::parameter_element_to_xml(Record{3.0, false, 2, -1, 9, "n", Coupling::GALVANOSTATIC, Property{true}},
                                   serializer);
    EXPECT_EQ(print(serializer.result),
              "<parameters><value>3</value><flag>false</flag><count>2</count><offset>-1</offset><red>9</red>"
              "<name>n</name><coupling>GALVANOSTATIC</coupling><property>true</property></parameters>");

    // An unknown child, a text that is not a number, an 8-bit value out of range, a lowercase
    // enumerator and a repeated count. The name and property children are missing.
    ASSERT_EQ(doc.Parse("<parameters><unknown>5</unknown><value>abc</value><red>300</red>"
                        "<coupling>potentiostatic</coupling><count>7</count><count>8</count></parameters>"),
              tinyxml2::XML_SUCCESS);
    const Record read = VXml::parameter_element_from_xml<Record>(doc.RootElement());
    // Members whose text is refused or missing keep the value-initialized defaults; for coupling
    // that default is POTENTIOSTATIC, the value the lowercase text failed to set.
    EXPECT_EQ(read.value, 0.0);
    EXPECT_EQ(read.red, 0);
    EXPECT_EQ(read.coupling, Coupling::POTENTIOSTATIC);
    EXPECT_EQ(read.count, 7u); // the first child of a name counts
    EXPECT_EQ(read.name, "");
    EXPECT_EQ(read.property, Property{});
    // A null element gives a default record.
    const Record none = VXml::parameter_element_from_xml<Record>(nullptr);
    EXPECT_EQ(none.count, 0u);
}

TEST(XmlValues, ContentErrorsKeepTheFirstOfAnImport) {
    const ErrorObject error = makeResourceContentError("bad table");
    EXPECT_EQ(error.code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
    // The detail text is kept as parameter {0} of a fixed template, not joined into the message.
    EXPECT_EQ(error.message, "resource content invalid: {0}");
    ASSERT_EQ(error.message_parameters.size(), 1u);
    EXPECT_EQ(std::get<std::string>(error.message_parameters[0]), "bad table");
    EXPECT_EQ(error.getMessageFormatted(), "resource content invalid: bad table");

    VXml::DeserializationContext context;
    EXPECT_EQ(context.file_version, 4u);
    EXPECT_FALSE(context.hasError());
    // Only the first reported error is kept; later reports leave it in place.
    context.reportError(makeResourceContentError("first"));
    context.reportError(makeResourceContentError("second"));
    ASSERT_TRUE(context.hasError());
    EXPECT_EQ(std::get<std::string>(context.error->message_parameters[0]), "first");
}

namespace {
// Writes an empty "payload" element, and reads only an element of that name, reporting any other
// element as content.
struct Payload : VXml::XmlSerializable {
    void acceptSerializer(VXml::XmlSerializer& serializer) const override {
        serializer.result = serializer.document->NewElement("payload");
    }
    static std::shared_ptr<Payload> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                        VXml::DeserializationContext& context) {
        if (element == nullptr || std::string_view(element->Name()) != "payload") {
            context.reportError(makeResourceContentError("not a payload"));
            return nullptr;
        }
        return std::make_shared<Payload>();
    }
};
} // namespace

TEST(XmlValues, DeserializerForwardsToThePayloadReader) {
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<payload/>"), tinyxml2::XML_SUCCESS);
    VXml::XmlDeserializer<Payload> deserializer;
    VXml::AbstractXmlDeserializer& reader = deserializer;
    VXml::DeserializationContext context;
    // The typed deserializer, called through its abstract base, forwards to
    // Payload::buildFromXmlElement; a null element gives null and records the error.
    const auto built = reader.buildFromXmlElement(doc.RootElement(), context);
    EXPECT_NE(std::dynamic_pointer_cast<Payload>(built), nullptr);
    EXPECT_EQ(reader.buildFromXmlElement(nullptr, context), nullptr);
    EXPECT_TRUE(context.hasError());
}
