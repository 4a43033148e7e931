#pragma once

// Reading the "parameters" element of a DC technique back into its described record. Writing is the
// generic VXml::parameter_element_to_xml; the inline wave record has a form of its own (wavejob).

#include "varnel_link_json/xml/xmlvalues.h"

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>
#include <tinyxml2.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace dc_parameters_xml_detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
} // namespace dc_parameters_xml_detail

// Reads a count from the first child `name`: an existing child whose text is no unsigned number gives 0,
// so a broken count never passes for its default; a missing child leaves `field` alone.
inline void readCountFromXml(std::uint64_t& field, const char* name, const tinyxml2::XMLElement* parent) {
    if (parent == nullptr || parent->FirstChildElement(name) == nullptr)
        return;
    std::uint64_t scratch = 0;
    VXml::value_from_xml_element(scratch, name, parent);
    field = scratch;
}

// Starts from the record's own defaults (every field is value-initialised) and reads each described
// member from the first child of its name; unknown children are ignored and nothing is reported. Counts
// follow readCountFromXml. List members have no single-text form; records holding one read it themselves.
template <class P> P dcParametersFromXml(const tinyxml2::XMLElement* parameters) {
    P record{};
    using Members = boost::describe::describe_members<P, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto member) {
        auto& field = record.*member.pointer;
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (dc_parameters_xml_detail::IsVector<Field>::value) {
            // read by the record's own reader
        } else if constexpr (std::is_same_v<Field, std::uint64_t>) {
            readCountFromXml(field, member.name, parameters);
        } else {
            VXml::value_from_xml_element(field, member.name, parameters);
        }
    });
    return record;
}
