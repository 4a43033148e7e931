/*
 * Checks the stop condition kinds and their factory. Each kind is built by type name from a JSON
 * parameters object and written back with members in declared order and every number as a double.
 * It can be cloned into an unshared copy, and it is written to and read from an XML
 * "stop-condition" element holding "type" and "parameters". JSON reading throws the boost::json
 * error of the first bad member. XML reading returns either a condition pointer or an error object
 * with RESOURCE_CONTENT_INVALID when a limit can't be read. The process-wide factory holds exactly
 * six names, and a local factory can replace builders without touching it.
 */
#include "varnel_link_json/jobs/common/stopcondition.h"
#include "varnel_link_json/jobs/stopconditionfactory.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// One valid parameters object per kind.
struct Kind {
    // Name under which the factory finds the kind, also expected back from getName().
    const char* type;
    // JSON text with every member, listed in the kind's declared order so the write-back order can
    // be compared key by key.
    const char* parameters;
};

// One entry per kind. in_range takes a minimum above its maximum, so reading does not compare
// limits. Integers such as 2, 3 and 100000 check conversion to double.
const Kind KINDS[] = {
    {"min", R"({"for_dimension": "voltage", "minimum": -0.5})"},
    {"max", R"({"for_dimension": "current", "maximum": 0.1})"},
    {"min_max", R"({"for_dimension": "voltage", "minimum": -1.25, "maximum": 1e-300})"},
    {"in_range", R"({"for_dimension": "current", "minimum": 2, "maximum": 1})"},
    {"stability_tolerance",
     R"({"for_dimension": "voltage", "stability_tolerance": 0.0001, "minimum_duration": 100000})"},
    {"integrating", R"({"for_dimension": "current", "over_dimension": "time", "maximum": 3})"},
};

// Uses the process-wide factory; for an unknown type it returns an empty pointer, as the factory
// test shows.
std::shared_ptr<AbstractStopCondition> fromJson(const char* type, const char* parameters) {
    return StopConditionFactory::getInstance().buildFromJson(type, boost::json::parse(parameters));
}

// Returns the thrown system_error code, or nullopt when building succeeded or found no such type.
std::optional<boost::system::error_code> jsonError(const char* type, const char* parameters) {
    try {
        (void)fromJson(type, parameters);
    } catch (const boost::system::system_error& e) {
        return e.code();
    }
    return std::nullopt;
}

// The document preserves whitespace, so text is compared as written. The root "stop-conditions" is
// attached in the constructor so appended conditions appear in print().
struct XmlFixture {
    tinyxml2::XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
    tinyxml2::XMLElement* root = doc.NewElement("stop-conditions");
    XmlFixture() { doc.InsertEndChild(root); }

    // Returns null when the element has no "parameters" child.
    tinyxml2::XMLElement* parametersOf(tinyxml2::XMLElement* stopCondition) {
        return stopCondition->FirstChildElement("parameters");
    }
    std::string print() {
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        return printer.CStr();
    }
};

} // namespace

TEST(StopCondition, JsonRoundTripKeepsTypeMembersAndOrder) {
    for (const Kind& kind : KINDS) {
        const auto condition = fromJson(kind.type, kind.parameters);
        ASSERT_TRUE(condition) << kind.type;
        EXPECT_EQ(condition->getName(), kind.type);
        const boost::json::object written = condition->getParameterObject();
        // Same keys in the same order as the input, which lists them in declared order.
        const boost::json::object input = boost::json::parse(kind.parameters).as_object();
        ASSERT_EQ(written.size(), input.size());
        auto w = written.begin();
        // Walks both objects side by side; the size check above keeps w inside written.
        for (auto i = input.begin(); i != input.end(); ++i, ++w) {
            EXPECT_EQ(w->key(), i->key());
            if (i->value().is_number()) {
                EXPECT_TRUE(w->value().is_double()) << kind.type << "." << i->key();
                // to_number<double> turns input integers such as 2 into doubles so they compare
                // with the written values.
                EXPECT_EQ(w->value().get_double(), i->value().to_number<double>());
            } else {
                EXPECT_EQ(w->value(), i->value());
            }
        }
        // Parsing the written object again must produce the same object, so writing and reading
        // agree.
        const auto again = fromJson(kind.type, boost::json::serialize(written).c_str());
        EXPECT_EQ(again->getParameterObject(), written);
    }
}

TEST(StopCondition, CloneIsAnUnsharedConditionOfTheSameKindAndLimits) {
    for (const Kind& kind : KINDS) {
        const auto condition = fromJson(kind.type, kind.parameters);
        const std::shared_ptr<AbstractStopCondition> copy = condition->clone();
        ASSERT_TRUE(copy) << kind.type;
        EXPECT_NE(copy.get(), condition.get());
        // A count of one shows clone gives a fresh owner rather than another reference to the
        // original.
        EXPECT_EQ(copy.use_count(), 1);
        EXPECT_EQ(typeid(*copy), typeid(*condition));
        EXPECT_EQ(copy->getName(), condition->getName());
        EXPECT_EQ(copy->getParameterObject(), condition->getParameterObject());
    }
}

// Written members follow the declared order, not the input order. "comment" is dropped, and the
// integer 2 is written as the double 2E0.
TEST(StopCondition, JsonReadingIgnoresExtraKeysAndAcceptsIntegers) {
    const auto condition = fromJson("min", R"({"comment": "x", "minimum": 2, "for_dimension": "voltage"})");
    EXPECT_EQ(boost::json::serialize(condition->getParameterObject()),
              R"({"for_dimension":"voltage","minimum":2E0})");
}

TEST(StopCondition, JsonReadingFailsWithTheFirstMembersError) {
    EXPECT_EQ(jsonError("min", R"({"for_dimension": "v", "minimum": "1"})"), boost::json::error::not_number);
    EXPECT_EQ(jsonError("min", R"({"minimum": 1})"), boost::json::error::size_mismatch);
    // Both members are wrong here, but not_string for for_dimension is reported, so members are
    // read in declared order and reading stops at the first error.
    EXPECT_EQ(jsonError("min", R"({"for_dimension": 3, "minimum": "1"})"), boost::json::error::not_string);
    EXPECT_EQ(jsonError("min", R"([])"), boost::json::error::not_object);
    // A missing member gives size_mismatch, as for integrating without over_dimension, and null
    // where a number belongs gives not_number.
    EXPECT_EQ(jsonError("integrating", R"({"for_dimension": "current", "maximum": 1})"),
              boost::json::error::size_mismatch);
    EXPECT_EQ(jsonError("stability_tolerance", R"({"for_dimension": "v", "stability_tolerance": null,
                                                  "minimum_duration": 1})"),
              boost::json::error::not_number);
}

// Numbers are written as short text: 0.0001 becomes 1e-04, 100000 becomes 1e+05 and 3 stays 3.
// Text members become child elements.
TEST(StopCondition, XmlFormUsesElementsAndShortestNumberText) {
    XmlFixture x;
    fromJson("stability_tolerance", KINDS[4].parameters)->appendAsXmlElement(x.root);
    fromJson("integrating", KINDS[5].parameters)->appendAsXmlElement(x.root);
    EXPECT_EQ(x.print(), "<stop-conditions>"
                         "<stop-condition><type>stability_tolerance</type><parameters>"
                         "<for_dimension>voltage</for_dimension>"
                         "<stability_tolerance>1e-04</stability_tolerance>"
                         "<minimum_duration>1e+05</minimum_duration></parameters></stop-condition>"
                         "<stop-condition><type>integrating</type><parameters>"
                         "<for_dimension>current</for_dimension><over_dimension>time</over_dimension>"
                         "<maximum>3</maximum></parameters></stop-condition>"
                         "</stop-conditions>");
}

TEST(StopCondition, XmlRoundTripIsExactForEveryKindAndAwkwardNumbers) {
    // -0.0 equals 0.0, so its sign is checked with signbit. The smallest subnormal, the largest
    // finite double and infinity test exact reading. The "<&>" dimension text needs escaping in
    // XML.
    const double awkward[] = {
        0.1, 1e-300, -0.0, 5e-324, 1.7976931348623157e308, std::numeric_limits<double>::infinity()};
    for (const double value : awkward) {
        // The maximum is the negated value, so infinity also sends minus infinity through the
        // round trip.
        MinMaxLimitStopConditionParameters p{"dim <&>", value, -value};
        XmlFixture x;
        MinMaxStopCondition(p).appendAsXmlElement(x.root);
        tinyxml2::XMLElement* element = x.root->FirstChildElement("stop-condition");
        const auto back = StopConditionFactory::getInstance().buildFromXml(
            element->FirstChildElement("type")->GetText(), x.parametersOf(element));
        ASSERT_TRUE(back.has_value()) << value;
        // back holds a shared pointer, so two dereferences reach the condition itself.
        const auto& read = dynamic_cast<const MinMaxStopCondition&>(**back).getParameters();
        EXPECT_EQ(read.for_dimension, "dim <&>");
        EXPECT_EQ(read.minimum, value);
        EXPECT_EQ(std::signbit(read.minimum), std::signbit(value));
        EXPECT_EQ(read.maximum, -value);
    }
    for (const Kind& kind : KINDS) {
        XmlFixture x;
        const auto original = fromJson(kind.type, kind.parameters);
        original->appendAsXmlElement(x.root);
        const auto back = StopConditionFactory::getInstance().buildFromXml(
            kind.type, x.parametersOf(x.root->FirstChildElement("stop-condition")));
        ASSERT_TRUE(back.has_value() && *back) << kind.type;
        EXPECT_EQ((*back)->getName(), kind.type);
        EXPECT_EQ((*back)->getParameterObject(), original->getParameterObject()) << kind.type;
    }
}

// Text members may be missing or empty and become "", extra elements are ignored, and "12abc" is
// still accepted. A maximum that is missing, empty, non-numeric or out of range (1e999) fails with
// RESOURCE_CONTENT_INVALID and one message parameter naming "maximum".
TEST(StopCondition, XmlReadingOfTextsIsTolerantButLimitsMustBeReadable) {
    struct Case {
        const char* parameters;
        bool built;
    };
    const Case cases[] = {
        {"<parameters><for_dimension/><maximum>2.5</maximum></parameters>", true},
        {"<parameters><maximum>2.5</maximum><extra>1</extra></parameters>", true},
        {"<parameters><for_dimension>current</for_dimension><maximum>12abc</maximum></parameters>", true},
        {"<parameters><for_dimension>current</for_dimension></parameters>", false},
        {"<parameters><for_dimension>current</for_dimension><maximum/></parameters>", false},
        {"<parameters><for_dimension>current</for_dimension><maximum>abc</maximum></parameters>", false},
        {"<parameters><for_dimension>current</for_dimension><maximum>1e999</maximum></parameters>", false},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
        ASSERT_EQ(doc.Parse(c.parameters), tinyxml2::XML_SUCCESS);
        const auto result = MaxStopCondition::makeFromXml(doc.RootElement());
        ASSERT_EQ(result.has_value(), c.built) << c.parameters;
        if (result) {
            ASSERT_TRUE(*result);
            // The expected dimension is "current" when the input names it, otherwise "" for both
            // an empty and a missing for_dimension element.
            EXPECT_EQ(result->get()->getParameterObject().at("for_dimension").as_string(),
                      std::string(c.parameters).find("current") != std::string::npos ? "current" : "");
        } else {
            EXPECT_EQ(result.error().code, ErrorCodeEnum::RESOURCE_CONTENT_INVALID);
            ASSERT_EQ(result.error().message_parameters.size(), 1u);
            EXPECT_NE(std::get<std::string>(result.error().message_parameters[0]).find("maximum"),
                      std::string::npos);
        }
    }
}

// Exactly six registered names. A different case, a longer word, a trailing space or an empty name
// yields nothing from JSON; from XML it yields a value holding an empty pointer, not an error,
// even with a null element.
TEST(StopConditionFactory, FindsExactlyTheSixKinds) {
    auto& factory = StopConditionFactory::getInstance();
    EXPECT_EQ(&factory, &StopConditionFactory::getInstance());
    EXPECT_EQ(factory.size(), 6u);
    for (const Kind& kind : KINDS)
        EXPECT_EQ(fromJson(kind.type, kind.parameters)->getName(), kind.type);
    for (const char* name : {"Min", "minimum", "min ", ""}) {
        EXPECT_FALSE(fromJson(name, KINDS[0].parameters)) << name;
        const auto xml = factory.buildFromXml(name, nullptr);
        ASSERT_TRUE(xml.has_value()) << name;
        EXPECT_FALSE(*xml) << name;
    }
}

TEST(StopConditionFactory, ALaterRegistrationReplacesTheBuilders) {
    // A default-constructed factory already holds the six kinds, so replacing "max" keeps the
    // count at six.
    StopConditionFactory factory;
    factory.registerBuilder(
        "max",
        [](const boost::json::value&) -> std::shared_ptr<AbstractStopCondition> {
            // The replacement ignores its input and builds a min condition, which is how the test
            // can tell the new builder ran.
            return std::make_shared<MinStopCondition>(MinLimitStopConditionParameters{});
        },
        [](tinyxml2::XMLElement*) -> StopConditionFromXml {
            return std::shared_ptr<AbstractStopCondition>{};
        });
    EXPECT_EQ(factory.size(), 6u);
    EXPECT_EQ(factory.buildFromJson("max", boost::json::object{})->getName(), "min");
    EXPECT_FALSE(*factory.buildFromXml("max", nullptr));
    // The process-wide instance is untouched.
    EXPECT_EQ(fromJson("max", KINDS[1].parameters)->getName(), "max");
}

TEST(StopCondition, SharedThroughTheAbstractBaseAndDestroyedThroughIt) {
    std::unique_ptr<AbstractStopCondition> owned = std::make_unique<IntegratingStopCondition>(
        IntegratingLimitStopConditionParameters{"current", "time", 1.0});
    EXPECT_EQ(owned->getName(), "integrating");
    owned.reset(); // needs the virtual destructor to free the strings (checked under the sanitizers)
    // name is a static member, and getName returns a reference to it, so the addresses match.
    EXPECT_EQ(&MinStopCondition::name, &MinStopCondition(MinLimitStopConditionParameters{}).getName());
}
