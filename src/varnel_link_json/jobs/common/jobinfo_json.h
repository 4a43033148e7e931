#pragma once

// JSON form of JobInfo. Reading is lenient: a missing or mistyped member takes its default, and a job_id
// that is not a string gives the default record. Only three contents throw boost::system::system_error:
// a non-string job_meta value, and parameters or stop-condition parameters their builders cannot read.

#include "varnel_link_json/jobs/common/jobinfo.h"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

JobInfo jobInfoFromJson(const boost::json::object& object);
// Any value that is not an object gives the default record.
JobInfo jobInfoFromJson(const boost::json::value& value);

// job_id, status, status_detail, type, created, started, ended, error, options, job_meta; parameters and
// stop conditions are not written.
boost::json::object jobInfoToJson(const JobInfo& jobInfo);
