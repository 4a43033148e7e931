/*
 * Maps the hardware records to XML and back using their Boost.Describe member lists. For writing,
 * recordToElement and listToElement call each other; for reading, readEntry and readList do. In
 * both directions scalar members become attributes and vector members become container elements.
 * WorkstationInfo is handled by explicit per-attribute calls, with its mode passed by name through
 * workstationModeName and workstationModeFromName. The two public templates choose a path by type
 * at compile time and are explicitly instantiated at the end. hardwareInfoToXmlNode and
 * hardwareInfoFromXmlNode apply them to the four parts of HardwareInfo.
 */
#include "varnel_link_json/xml/hardwareinfo_xml.h"

#include "varnel_link_json/xml/xmlvalues.h"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

#include <string>
#include <type_traits>
#include <vector>

namespace VXml {

namespace {

// Separates list members from scalar ones; only a std::vector with the default allocator matches.
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// Only public members take part in writing or reading.
template <class T> using Members = boost::describe::describe_members<T, boost::describe::mod_public>;

// Drops the last character, so "paths" gives "path" and "potentiostats" gives "potentiostat"; an
// empty name stays empty.
std::string entryName(const char* listName) {
    std::string name(listName);
    if (!name.empty())
        name.pop_back();
    return name;
}

template <class V> void setAttribute(tinyxml2::XMLElement* element, const char* name, const V& value) {
    element->SetAttribute(name, toXmlText(value).c_str());
}

// Numbers and flags are optional: a missing or unreadable attribute leaves the default.
template <class V> void readScalar(V& value, const char* name, const tinyxml2::XMLElement* element) {
    // Example: a stored 4294967295 reads as -1, and 4294967301 reads as 5.
    if constexpr (std::is_same_v<V, std::int32_t>) {
        // The file's 64-bit value is kept to its low 32 bits, as the earlier readers did.
        std::int64_t wide{};
        if (value_from_xml_attribute(wide, name, element))
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
    } else {
        value_from_xml_attribute(value, name, element);
    }
}

// Declared ahead because listToElement and recordToElement call each other for nested lists.
template <class R>
tinyxml2::XMLElement* recordToElement(const R& record, const char* name, tinyxml2::XMLDocument& doc);

template <class E>
tinyxml2::XMLElement* listToElement(const std::vector<E>& list, const char* name,
                                    tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* container = doc.NewElement(name);
    const std::string entry = entryName(name);
    // An empty list gives an empty container, which readList reads back as an empty list rather
    // than as a failure.
    for (const E& value : list)
        container->InsertEndChild(recordToElement(value, entry.c_str(), doc));
    return container;
}

template <class R>
tinyxml2::XMLElement* recordToElement(const R& record, const char* name, tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* element = doc.NewElement(name);
    // This pass writes the scalar attributes and the next pass appends the list containers, each
    // in member declaration order.
    boost::mp11::mp_for_each<Members<R>>([&](auto member) {
        using V = std::remove_cvref_t<decltype(record.*member.pointer)>;
        if constexpr (!IsVector<V>::value)
            setAttribute(element, member.name, record.*member.pointer);
    });
    boost::mp11::mp_for_each<Members<R>>([&](auto member) {
        using V = std::remove_cvref_t<decltype(record.*member.pointer)>;
        if constexpr (IsVector<V>::value)
            element->InsertEndChild(listToElement(record.*member.pointer, member.name, doc));
    });
    return element;
}

// Declared ahead because readEntry and readList call each other for nested lists.
template <class E>
bool readList(std::vector<E>& target, const char* name, const tinyxml2::XMLElement* parent);

// A string member needs its attribute and a list member its container; numbers and flags are optional.
template <class R> bool readEntry(R& record, const tinyxml2::XMLElement* element) {
    // Once a member fails, the remaining members are skipped. The record is then discarded by
    // readList or described_object_from_element, so a partly filled value is never kept.
    bool ok = true;
    boost::mp11::mp_for_each<Members<R>>([&](auto member) {
        if (!ok)
            return;
        auto& value = record.*member.pointer;
        using V = std::remove_cvref_t<decltype(value)>;
        if constexpr (IsVector<V>::value) {
            ok = readList(value, member.name, element);
        } else if constexpr (std::is_same_v<V, std::string>) {
            const char* text = element->Attribute(member.name);
            // Only a missing attribute fails; an empty one is accepted as an empty string.
            if (text == nullptr)
                ok = false;
            else
                value = text;
        } else {
            readScalar(value, member.name, element);
        }
    });
    return ok;
}

template <class E>
bool readList(std::vector<E>& target, const char* name, const tinyxml2::XMLElement* parent) {
    // Only the first container of that name is read. Within it only elements named after the entry
    // are visited, so other children are ignored.
    const tinyxml2::XMLElement* container = parent ? parent->FirstChildElement(name) : nullptr;
    if (container == nullptr)
        return false;
    const std::string entry = entryName(name);
    // Entries collect in a local list and `target` is replaced only when every entry succeeds, so
    // one bad entry leaves `target` unchanged.
    std::vector<E> list;
    for (const tinyxml2::XMLElement* e = container->FirstChildElement(entry.c_str()); e != nullptr;
         e = e->NextSiblingElement(entry.c_str())) {
        E value{};
        if (!readEntry(value, e))
            return false;
        list.push_back(std::move(value));
    }
    target = std::move(list);
    return true;
}

tinyxml2::XMLElement* workstationToElement(const WorkstationInfo& w, const char* name,
                                           tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLElement* element = doc.NewElement(name);
    setAttribute(element, "protocol_version", w.protocol_version);
    setAttribute(element, "serial_number", w.serial_number);
    setAttribute(element, "model_name", w.model_name);
    setAttribute(element, "firmware_version", w.firmware_version);
    setAttribute(element, "firmware_build_id", w.firmware_build_id);
    setAttribute(element, "cpu_card_uuid", w.cpu_card_uuid);
    setAttribute(element, "system_mac", w.system_mac);
    setAttribute(element, "system_name", w.system_name);
    // A mode without a name is written as "NORMAL", which reads back as NORMAL.
    element->SetAttribute("mode", std::string(workstationModeName(w.mode).value_or("NORMAL")).c_str());
    return element;
}

// Every attribute is optional; an unknown mode reads as NORMAL.
WorkstationInfo workstationFromElement(const tinyxml2::XMLElement* element) {
    // This never fails, so a present <workstation> element always counts as read, whatever its
    // attributes hold.
    WorkstationInfo w;
    readScalar(w.protocol_version, "protocol_version", element);
    w.serial_number = attributeText(element, "serial_number");
    w.model_name = attributeText(element, "model_name");
    w.firmware_version = attributeText(element, "firmware_version");
    w.firmware_build_id = attributeText(element, "firmware_build_id");
    w.cpu_card_uuid = attributeText(element, "cpu_card_uuid");
    w.system_mac = attributeText(element, "system_mac");
    w.system_name = attributeText(element, "system_name");
    w.mode = workstationModeFromName(attributeText(element, "mode")).value_or(WorkstationModeEnum::NORMAL);
    return w;
}

} // namespace

template <class T>
tinyxml2::XMLElement* described_object_to_element(const T& value, const char* name,
                                                  tinyxml2::XMLDocument& doc) {
    // Both WorkstationInfo and HardwareInfo are tested before the generic record path.
    // HardwareInfo's parts use fixed element names, so its entries are named "path",
    // "potentiostat" and "card".
    if constexpr (std::is_same_v<T, WorkstationInfo>)
        return workstationToElement(value, name, doc);
    else if constexpr (IsVector<T>::value)
        return listToElement(value, name, doc);
    else if constexpr (std::is_same_v<T, HardwareInfo>) {
        tinyxml2::XMLElement* element = doc.NewElement(name);
        element->InsertEndChild(workstationToElement(value.workstation, "workstation", doc));
        element->InsertEndChild(listToElement(value.paths, "paths", doc));
        element->InsertEndChild(listToElement(value.potentiostats, "potentiostats", doc));
        element->InsertEndChild(listToElement(value.cards, "cards", doc));
        return element;
    } else
        return recordToElement(value, name, doc);
}

template <class T>
bool described_object_from_element(T& target, const char* name, tinyxml2::XMLElement* parent) {
    // A list needs a name, because its container is looked up by that name. A record with a null
    // name is read from `parent` itself.
    if (parent == nullptr)
        return false;
    if constexpr (IsVector<T>::value) {
        return name != nullptr && readList(target, name, parent);
    } else {
        const tinyxml2::XMLElement* element = name ? parent->FirstChildElement(name) : parent;
        if (element == nullptr)
            return false;
        if constexpr (std::is_same_v<T, WorkstationInfo>) {
            target = workstationFromElement(element);
            return true;
        } else {
            // The record is read into a fresh value and assigned only on success, so a failed read
            // leaves `target` as it was.
            T value{};
            if (!readEntry(value, element))
                return false;
            target = std::move(value);
            return true;
        }
    }
}

// Writing is instantiated for HardwareInfo, WorkstationInfo and the lists. Reading is instantiated
// for WorkstationInfo and the lists, while a whole HardwareInfo is read through
// hardwareInfoFromXmlNode.
template tinyxml2::XMLElement* described_object_to_element(const HardwareInfo&, const char*,
                                                           tinyxml2::XMLDocument&);
template tinyxml2::XMLElement* described_object_to_element(const WorkstationInfo&, const char*,
                                                           tinyxml2::XMLDocument&);
template bool described_object_from_element(WorkstationInfo&, const char*, tinyxml2::XMLElement*);
// Each list type gets both directions, so every list that can be written can also be read back.
#define VARNEL_HW_LIST(E)                                                                                    \
    template tinyxml2::XMLElement* described_object_to_element(const std::vector<E>&, const char*,           \
                                                               tinyxml2::XMLDocument&);                      \
    template bool described_object_from_element(std::vector<E>&, const char*, tinyxml2::XMLElement*);
VARNEL_HW_LIST(PathInfo)
VARNEL_HW_LIST(PotentiostatInfo)
VARNEL_HW_LIST(CardInfo)
VARNEL_HW_LIST(GainRange)
VARNEL_HW_LIST(FilterRange)
VARNEL_HW_LIST(CurrentRange)
VARNEL_HW_LIST(VoltageRange)
VARNEL_HW_LIST(BandwidthRange)
VARNEL_HW_LIST(ComplianceRange)
#undef VARNEL_HW_LIST

tinyxml2::XMLElement* hardwareInfoToXmlNode(const HardwareInfo& info, tinyxml2::XMLDocument& doc) {
    // The root is named "hardware-info", the name Measurement::buildFromXmlElement looks for.
    return described_object_to_element(info, "hardware-info", doc);
}

bool hardwareInfoFromXmlNode(HardwareInfo& info, tinyxml2::XMLElement* element) {
    // A null element returns false and leaves `info` untouched.
    if (element == nullptr)
        return false;
    // All four are read whatever the earlier ones gave.
    const bool workstation = described_object_from_element(info.workstation, "workstation", element);
    const bool paths = described_object_from_element(info.paths, "paths", element);
    const bool potentiostats = described_object_from_element(info.potentiostats, "potentiostats", element);
    const bool cards = described_object_from_element(info.cards, "cards", element);
    return workstation && paths && potentiostats && cards;
}

} // namespace VXml
