#pragma once

// "measure_integral": one value of a channel measured over `duration`. The channel is a locator
// ("MAIN:1:POT:U") or a dimension ("voltage"), passed unchanged.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct MeasureIntegralParameters {
    std::string channel;
    double duration{};

    friend bool operator==(const MeasureIntegralParameters&, const MeasureIntegralParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(MeasureIntegralParameters, (), (channel, duration))

class MeasureIntegralJob : public SingleValueMeasurementJobTemplate<double, MeasureIntegralParameters,
                                                                    &JobNames::MEASURE_INTEGRAL_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Takes "result"."value" when it is a number; anything else leaves the stored value.
    void extractJobResult(const boost::json::object& message) override;
};
