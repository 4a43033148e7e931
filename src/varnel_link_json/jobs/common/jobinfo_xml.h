#pragma once

// The <job-info> element of measurement files: one JobInfo with its parameters, stop conditions, meta
// data, options and last error. Writing and reading never fail; missing parts read as their defaults.
// Parameters and stop conditions are rebuilt through their factories by type.

#include "varnel_link_json/jobs/common/jobinfo.h"

#include <tinyxml2.h>

#include <memory>
#include <vector>

namespace VXml {

// Appends <job-info> as the last child of `parent`.
void appendJobinfoElement(const JobInfo& jobInfo, tinyxml2::XMLElement* parent);
JobInfo jobInfoFromElement(const tinyxml2::XMLElement* jobInfo);

void appendErrorElement(const ErrorObject& error, tinyxml2::XMLElement* parent);
// A missing element or "code" gives UNKNOWN_ERR. A parameter of unknown type, or whose text does not
// read as its type, keeps its place as a text parameter holding the raw text, so the placeholders of the
// message still meet the parameters they were written for.
ErrorObject readErrorElement(const tinyxml2::XMLElement* lastError);

// Appends <options> only when an option is set.
void appendJobOptionsElement(const JobOptions& options, tinyxml2::XMLElement* parent);
JobOptions readJobOptionsElement(const tinyxml2::XMLElement* options);

// Appends <stop-conditions>, also for an empty list.
void appendStopConditionsElement(const std::vector<std::shared_ptr<AbstractStopCondition>>& stopConditions,
                                 tinyxml2::XMLElement* parent);
// Entries with a missing part, an unknown type or an unreadable limit are skipped.
std::vector<std::shared_ptr<AbstractStopCondition>>
readStopConditionsElement(const tinyxml2::XMLElement* stopConditions);

} // namespace VXml
