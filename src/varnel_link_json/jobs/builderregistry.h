#pragma once

// Map from an exact type text to a pair of builders (from JSON, from XML): the common core of the
// stop-condition and job-parameter factories. Filled by the owner's constructor, only read afterwards, so
// lookups need no lock.

#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace boost::json {
class value;
}
namespace tinyxml2 {
class XMLElement;
}

template <class JsonBuilder, class XmlBuilder> class BuilderRegistry {
public:
    // A later registration under the same name replaces the earlier builders.
    void registerBuilder(const std::string& name, JsonBuilder&& fromJson, XmlBuilder&& fromXml) {
        builders.insert_or_assign(name, std::make_pair(std::move(fromJson), std::move(fromXml)));
    }

    std::size_t size() const { return builders.size(); }
    bool contains(const std::string& type) const { return builders.contains(type); }

    // The builder's result, or a value-initialised result (an empty pointer) for a type not registered.
    // Builders' exceptions pass through unchanged.
    typename JsonBuilder::result_type buildFromJson(const std::string& type,
                                                    const boost::json::value& parameters) const {
        const auto it = builders.find(type);
        if (it == builders.end())
            return typename JsonBuilder::result_type{};
        return it->second.first(parameters);
    }
    typename XmlBuilder::result_type buildFromXml(const std::string& type,
                                                  tinyxml2::XMLElement* parameters) const {
        const auto it = builders.find(type);
        if (it == builders.end())
            return typename XmlBuilder::result_type{};
        return it->second.second(parameters);
    }

private:
    std::map<std::string, std::pair<JsonBuilder, XmlBuilder>> builders;
};
