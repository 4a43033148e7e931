/*
 * Builds the request object for a job command. The job's type, parameters, stop conditions and
 * meta go under "job". The members that value_from produces for the options are copied to the top
 * level, beside "do".
 */
#include "varnel_link_json/jobs/common/jobrequest_json.h"

#include "json_common/jobs/joboptions_json.h"

#include <boost/json/value_from.hpp>

boost::json::object makeJobRequestObject(std::string_view path, const std::string& type,
                                         const boost::json::object& parameters,
                                         const boost::json::array& stopConditions,
                                         const boost::json::object& jobMeta, const JobOptions& options) {
    boost::json::object job;
    job.reserve(4);
    job.emplace("type", type);
    job.emplace("parameters", parameters);
    job.emplace("stop_conditions", stopConditions);
    job.emplace("job_meta", jobMeta);

    boost::json::object request;
    request.reserve(5);
    request.emplace("do", path);
    request.emplace("job", std::move(job));
    const boost::json::value optionsForm = boost::json::value_from(options);
    // A non-object options form adds nothing. operator[] assigns, so an option member named "do"
    // or "job" would replace that entry.
    if (const boost::json::object* optionMembers = optionsForm.if_object()) {
        for (const auto& member : *optionMembers)
            request[member.key()] = member.value();
    }
    return request;
}
