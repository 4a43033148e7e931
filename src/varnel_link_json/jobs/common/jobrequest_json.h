#pragma once

// The body shared by "/job/start" and "/job/check_parameters": {"do", "job": {"type", "parameters",
// "stop_conditions", "job_meta"}} followed by the options that are set. The session appends request_id.

#include "json_common/jobs/joboptions.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <string>
#include <string_view>

boost::json::object makeJobRequestObject(std::string_view path, const std::string& type,
                                         const boost::json::object& parameters,
                                         const boost::json::array& stopConditions,
                                         const boost::json::object& jobMeta, const JobOptions& options);
