#pragma once

// Registry that rebuilds stop conditions from their type name, out of JSON (job information) and out of
// XML (measurement files). Built once on first use, read-only afterwards, so lookups need no lock.
//   buildFromJson(type, parameters): the stop condition, or an empty pointer for an unknown type; a kind
//     that cannot read its parameters throws boost::system::system_error.
//   buildFromXml(type, element): an empty pointer for an unknown type (nothing to report), the stop
//     condition, or an error when the kind is known but a limit is missing or unreadable.

#include "varnel_link_json/jobs/builderregistry.h"
#include "varnel_link_json/jobs/common/stopcondition.h"

#include <boost/json/value.hpp>
#include <tinyxml2.h>

#include <functional>
#include <memory>

using StopConditionJsonBuilder =
    std::function<std::shared_ptr<AbstractStopCondition>(const boost::json::value&)>;
using StopConditionXmlBuilder = std::function<StopConditionFromXml(tinyxml2::XMLElement*)>;

class StopConditionFactory : public BuilderRegistry<StopConditionJsonBuilder, StopConditionXmlBuilder> {
public:
    // Registers the six kinds.
    StopConditionFactory();

    static StopConditionFactory& getInstance();
};

template <class T> void registerBuilderInFactory(StopConditionFactory* factory) {
    factory->registerBuilder(T::name, &T::makeFromJson, &T::makeFromXml);
}
