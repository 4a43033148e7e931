#pragma once

// "get_date_time": the workstation's clock as its text, stored unchanged (no parsing, no time zone
// conversion). Has no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <string>

class GetDateTimeJob
    : public SingleValueMeasurementJobTemplate<std::string, AbstractMeasurementJob::Parameterless,
                                               &JobNames::GET_DATETIME_NAME> {
public:
    using SingleValueMeasurementJobTemplate::SingleValueMeasurementJobTemplate;
    // Takes "result"."datetime" when it is a string; anything else leaves the stored text.
    void extractJobResult(const boost::json::object& message) override;
};
