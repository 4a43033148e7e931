#pragma once

// What the library knows of one run of a job: the workstation's identifier, status and reason, times,
// meta data, error, type and, where they could be rebuilt, parameters, stop conditions and options.
// Depends on the error value, the job options, the stop conditions and the XML abstractions.

#include "json_common/jobs/joboptions.h"
#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/common/stopcondition.h"
#include "varnel_link_json/xml/xmlserializable.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Polymorphic base of every job parameter object; its dynamic type names its job type.
class MeasurementParameters : public VXml::XmlSerializable {
public:
    ~MeasurementParameters() override = default;
};

enum class JobStatusEnum : std::int32_t {
    UNKNOWN = 0,
    PENDING = 1,
    RUNNING = 2,
    FINISHED = 3,
    FAILED = 4,
    DELETED = 5,
};

enum class JobStatusDetailEnum : std::int32_t {
    NOT_FINISHED = 0,
    RUN_TO_COMPLETION = 1,
    NOT_CONNECTED = 2,
    FAILED_TO_CREATE = 3,
    CANCELLED_BEFORE_RUN = 4,
    STOPPED_BY_USER = 5,
    FUNCTIONAL_LIMIT_OCCURRED = 6,
    SAFETY_LIMIT_OCCURRED = 7,
    CONNECTION_LOSS = 8,
    RUNTIME_ERROR = 9,
};

// Wire names of the job states, in value order; Python registers its enumerations from them too.
inline constexpr std::array<std::pair<JobStatusEnum, std::string_view>, 6> JOB_STATUS_NAMES{{
    {JobStatusEnum::UNKNOWN, "UNKNOWN"},
    {JobStatusEnum::PENDING, "PENDING"},
    {JobStatusEnum::RUNNING, "RUNNING"},
    {JobStatusEnum::FINISHED, "FINISHED"},
    {JobStatusEnum::FAILED, "FAILED"},
    {JobStatusEnum::DELETED, "DELETED"},
}};

inline constexpr std::array<std::pair<JobStatusDetailEnum, std::string_view>, 10> JOB_STATUS_DETAIL_NAMES{{
    {JobStatusDetailEnum::NOT_FINISHED, "NOT_FINISHED"},
    {JobStatusDetailEnum::RUN_TO_COMPLETION, "RUN_TO_COMPLETION"},
    {JobStatusDetailEnum::NOT_CONNECTED, "NOT_CONNECTED"},
    {JobStatusDetailEnum::FAILED_TO_CREATE, "FAILED_TO_CREATE"},
    {JobStatusDetailEnum::CANCELLED_BEFORE_RUN, "CANCELLED_BEFORE_RUN"},
    {JobStatusDetailEnum::STOPPED_BY_USER, "STOPPED_BY_USER"},
    {JobStatusDetailEnum::FUNCTIONAL_LIMIT_OCCURRED, "FUNCTIONAL_LIMIT_OCCURRED"},
    {JobStatusDetailEnum::SAFETY_LIMIT_OCCURRED, "SAFETY_LIMIT_OCCURRED"},
    {JobStatusDetailEnum::CONNECTION_LOSS, "CONNECTION_LOSS"},
    {JobStatusDetailEnum::RUNTIME_ERROR, "RUNTIME_ERROR"},
}};

// Wire names; throw std::logic_error for a value outside the enumeration.
const char* jobStatusName(JobStatusEnum status);
const char* jobStatusDetailName(JobStatusDetailEnum detail);
// Exact, case-sensitive; false (and `out` unchanged) for any other text.
bool jobStatusFromName(std::string_view name, JobStatusEnum& out);
bool jobStatusDetailFromName(std::string_view name, JobStatusDetailEnum& out);

class JobInfo {
public:
    JobInfo() = default;
    JobInfo(std::string_view job_id, JobStatusEnum status, JobStatusDetailEnum status_detail,
            std::string_view created, std::string_view started, std::string_view ended,
            const std::map<std::string, std::string>& job_meta, ErrorObject&& error, std::string_view type,
            std::shared_ptr<MeasurementParameters>&& parameters,
            std::vector<std::shared_ptr<AbstractStopCondition>>&& stop_conditions, const JobOptions& options);

    std::string getStatusString() const;
    std::string getStatusDetailString() const;
    const std::shared_ptr<MeasurementParameters>& getParameterObject() const { return parameters; }

    // Only status, detail and error change.
    void setFailed(ErrorObject&& error, JobStatusDetailEnum detail, JobStatusEnum status);

    std::string job_id;
    JobStatusEnum status = JobStatusEnum::UNKNOWN;
    JobStatusDetailEnum status_detail = JobStatusDetailEnum::FAILED_TO_CREATE;
    std::string created;
    std::string started;
    std::string ended;
    std::map<std::string, std::string> job_meta;
    ErrorObject error;
    std::string type;
    std::shared_ptr<MeasurementParameters> parameters;
    std::vector<std::shared_ptr<AbstractStopCondition>> stop_conditions;
    JobOptions options;
};
