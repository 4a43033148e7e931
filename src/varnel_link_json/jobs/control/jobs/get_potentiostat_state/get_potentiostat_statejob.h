/*
 * Declares the get_potentiostat_state job as a single-value job. Its parameter record names one
 * potentiostat, and its result is a twelve-member state record. Both records are read and written
 * only through the member lists given to Boost.Describe.
 */
#pragma once

// "get_potentiostat_state": whether a potentiostat is on, its coupling, bias, selected ranges and the
// timing of its current ranging. Indexes are those of the hardware information.

#include "varnel_link_json/jobs/control/potentiostatcoupling.h"
#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct GetPotentiostatStateParameters {
    std::string potentiostat; // url ("MAIN:1:POT") or urn ("354531:POT")

    friend bool operator==(const GetPotentiostatStateParameters&,
                           const GetPotentiostatStateParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(GetPotentiostatStateParameters, (), (potentiostat))

struct PotentiostatState {
    bool switched_on{};
    bool autocompensation_on{};
    double bias{};
    // Like every other member it is value-initialised, so two default-constructed states compare
    // equal.
    PotentiostatCoupling coupling{};
    // These selected indexes are signed 32-bit, while the set_active jobs send unsigned 64-bit
    // indexes, so values passed between them go through a conversion.
    std::int32_t voltage_range_index{};
    std::int32_t compliance_range_index{};
    std::int32_t current_range_index{};
    std::int32_t bandwidth_index{};
    double current_range_integration_time{};
    double current_range_relaxation_time{};
    std::vector<std::int32_t> active_current_range_indexes;
    std::vector<std::int32_t> active_bandwidth_indexes;

    friend bool operator==(const PotentiostatState&, const PotentiostatState&) = default;
};
// This list fixes the members the conversion visits and their order. A member added to the struct
// but not listed here is neither read nor written.
BOOST_DESCRIBE_STRUCT(PotentiostatState, (),
                      (switched_on, autocompensation_on, bias, coupling, voltage_range_index,
                       compliance_range_index, current_range_index, bandwidth_index,
                       current_range_integration_time, current_range_relaxation_time,
                       active_current_range_indexes, active_bandwidth_indexes))

class GetPotentiostatStateJob
    : public SingleValueMeasurementJobTemplate<PotentiostatState, GetPotentiostatStateParameters,
                                               &JobNames::GET_POTENTIOSTAT_STATE_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Reads through readResultRecord, with all twelve members required. A failing read throws and
    // keeps the stored state.
    void extractJobResult(const boost::json::object& message) override;
};
