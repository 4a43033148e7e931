#pragma once

// Registry that rebuilds job parameter objects from their job type text, out of JSON (job information)
// and out of XML (measurement files). Built once on first use, read-only afterwards. Only the job types
// whose parameter records can be rebuilt are registered; an unknown type yields an empty pointer from
// buildFromJson / buildFromXml, and a JSON builder that cannot read its record throws
// boost::system::system_error.

#include "json_common/describedrecord_json.h"
#include "varnel_link_json/jobs/builderregistry.h"
#include "varnel_link_json/jobs/common/jobinfo.h"

#include <boost/json/value.hpp>
#include <boost/json/value_to.hpp>
#include <tinyxml2.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

using JobParameterJsonBuilder =
    std::function<std::shared_ptr<MeasurementParameters>(const boost::json::value&)>;
using JobParameterXmlBuilder = std::function<std::shared_ptr<MeasurementParameters>(tinyxml2::XMLElement*)>;

class JobParameterFactory : public BuilderRegistry<JobParameterJsonBuilder, JobParameterXmlBuilder> {
public:
    JobParameterFactory();

    static JobParameterFactory& getInstance();
};

// Reads a job's parameter record from JSON the way the registered builders do: a record with a
// tag_invoke reader of its own goes through it, every other described record through the strict reader.
template <class P> P readParameterRecord(const boost::json::value& value) {
    if constexpr (described_json_detail::HasUserReader<P>)
        return boost::json::value_to<P>(value);
    else
        return readDescribedRecord<P>(value);
}

// Registers one job class: its static name, a JSON builder of its record and its record's fromXmlElement.
template <class Job> void registerBuilderInFactory(JobParameterFactory* factory) {
    using Record = std::remove_cvref_t<decltype(std::declval<const Job&>().getParameters())>;
    using ParameterObject = typename Job::template SerializableParameterStruct<Record>;
    factory->registerBuilder(
        Job::name,
        [](const boost::json::value& value) -> std::shared_ptr<MeasurementParameters> {
            return std::make_shared<ParameterObject>(readParameterRecord<Record>(value));
        },
        &ParameterObject::fromXmlElement);
}

template <class... Jobs> void registerBuildersInFactory(JobParameterFactory* factory) {
    (registerBuilderInFactory<Jobs>(factory), ...);
}
