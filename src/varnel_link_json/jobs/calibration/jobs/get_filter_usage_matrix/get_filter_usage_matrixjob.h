#pragma once

// The service job "get_filter_usage_matrix" (its type text carries the tool-symbol prefix): the filter usage
// matrix of one KVA4 card path, a list of pairs of unsigned integers kept as received. Has no XML parameter
// form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GetFilterUsageMatrixParameters {
    std::string kva4_path; // passed unchanged

    friend bool operator==(const GetFilterUsageMatrixParameters&,
                           const GetFilterUsageMatrixParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(GetFilterUsageMatrixParameters, (), (kva4_path))

struct FilterUsageMatrix {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> matrix;

    friend bool operator==(const FilterUsageMatrix&, const FilterUsageMatrix&) = default;
};
BOOST_DESCRIBE_STRUCT(FilterUsageMatrix, (), (matrix))

class GetFilterUsageMatrixJob
    : public SingleValueMeasurementJobTemplate<FilterUsageMatrix, GetFilterUsageMatrixParameters,
                                               &JobNames::GET_FILTER_USAGE_MATRIX_JOB_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Every row must be a pair of exact unsigned integers, or the reading fails as a whole.
    void extractJobResult(const boost::json::object& message) override;
};
