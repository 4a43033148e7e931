/*
 * Declares the get_adc_state job as a single-value job. Its parameter record names one converter,
 * and its result record lists gain indexes. Both records are converted through their described
 * members.
 */
#pragma once

// "get_adc_state": the gain indexes a converter uses during measurements.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct GetAdcStateParameters {
    std::string adc; // converter locator such as "KVA:1:KVA_U"

    friend bool operator==(const GetAdcStateParameters&, const GetAdcStateParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(GetAdcStateParameters, (), (adc))

struct AdcStateInfo {
    // Every member is required when read, so a result object without this list throws and the
    // stored record is kept.
    std::vector<std::int32_t> active_gain_indexes;

    friend bool operator==(const AdcStateInfo&, const AdcStateInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(AdcStateInfo, (), (active_gain_indexes))

class GetAdcStateJob : public SingleValueMeasurementJobTemplate<AdcStateInfo, GetAdcStateParameters,
                                                                &JobNames::GET_ADC_STATE_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // A message without a result object leaves the stored state as it was.
    void extractJobResult(const boost::json::object& message) override;
};
