#pragma once

// The job interface through which the session, the facade and the Python layer drive every job, and the
// one base implementation beneath all concrete jobs (meta data, stop conditions, options, last job
// information). Depends on the job information record, the stop conditions and Boost.JSON; the session is
// only named.

#include "json_common/jobs/joboptions.h"
#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/common/jobinfo.h"
#include "varnel_link_json/jobs/common/stopcondition.h"

#include <boost/describe/class.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LinkJsonSession;

// The job meta data, sent as "job_meta".
using MetaData = std::map<std::string, std::string>;

class AbstractMeasurementJob {
public:
    // The parameter record of jobs that take no parameters; its JSON form is {}.
    struct Parameterless {
        BOOST_DESCRIBE_CLASS(Parameterless, (), (), (), ())
    };
    using JobOptions = ::JobOptions;

    virtual ~AbstractMeasurementJob() = default;

    virtual const std::string& getName() const = 0;
    virtual void processJobResult(const boost::json::object& message) = 0;
    virtual boost::json::object getParameterObject() const = 0;
    virtual JobInfo getLastJobInfo() const = 0;
    virtual void setLastJobInfo(const JobInfo& jobInfo) = 0;
    virtual JobStatusEnum getLastJobStatus() const = 0;
    virtual std::string getLastJobErrorMessage() const = 0;
    virtual bool wasSuccessful() const = 0;
    virtual void setEventHandlers(LinkJsonSession& session) = 0;
    virtual void removeEventHandlers(LinkJsonSession& session) = 0;
    virtual void setMetaData(const std::map<std::string, std::string>& metaData) = 0;
    virtual std::map<std::string, std::string>& getMetaData() = 0;
    virtual const boost::json::object getMetaDataObject() const = 0;
    virtual boost::json::array getStopConditionsArray() const = 0;
    virtual void setFailed(ErrorObject&& error, JobStatusDetailEnum detail) = 0;
    virtual const JobOptions& getJobOptions() const = 0;
    virtual int getType() const = 0;

    // True from the start of a run (doJob, doJobAsync) until it has ended.
    bool isRunning() const { return running.flag.load(); }
    // Claims the job for one run; false, and nothing changed, when a run is in progress already. The
    // session's job operations claim and end runs; a job can take part in one run at a time.
    bool tryStartRun() { return !running.flag.exchange(true); }
    void endRun() { running.flag.store(false); }
    // The error of a run refused because the job is running already.
    static ErrorObject alreadyRunningError();

private:
    // A copy of a job is a job of its own, not running.
    struct RunFlag {
        std::atomic<bool> flag{false};
        RunFlag() = default;
        RunFlag(const RunFlag&) {}
        RunFlag& operator=(const RunFlag&) { return *this; }
    };
    RunFlag running;
};

class MeasurementJob : public AbstractMeasurementJob {
public:
    ~MeasurementJob() override = default;

    // Reads the final job information (member `job_info`) and then the job's own result. Data that a
    // reader cannot take (a conversion error) ends the job failed with JSON_MALFORMED and the reader's
    // reason, and nothing is thrown; any other exception also fails the job and is then rethrown.
    void processJobResult(const boost::json::object& message) override;

    // The last job information is written on the library's threads while the job runs: it is read as a
    // copy taken under its lock.
    JobInfo getLastJobInfo() const override;
    void setLastJobInfo(const JobInfo& jobInfo) override;
    JobStatusEnum getLastJobStatus() const override;
    std::string getLastJobErrorMessage() const override;
    bool wasSuccessful() const override;

    void setMetaData(const std::map<std::string, std::string>& metaData) override {
        this->metaData = metaData;
    }
    std::map<std::string, std::string>& getMetaData() override { return metaData; }
    const boost::json::object getMetaDataObject() const override;
    boost::json::array getStopConditionsArray() const override;

    void setFailed(ErrorObject&& error, JobStatusDetailEnum detail) override;
    const JobOptions& getJobOptions() const override { return jobOptions; }
    int getType() const override { return 2; }

    // Reads a typed result from the JOB_DONE message; nothing for jobs without one.
    virtual void extractJobResult(const boost::json::object& message);

    const std::vector<std::shared_ptr<AbstractStopCondition>>& getStopConditions() const {
        return stopConditions;
    }
    void setStopConditions(const std::vector<std::shared_ptr<AbstractStopCondition>>& stopConditions) {
        this->stopConditions = stopConditions;
    }
    void clearStopConditions() { stopConditions.clear(); }
    void setJobOptions(const JobOptions& options) { jobOptions = options; }

protected:
    explicit MeasurementJob(const JobOptions& options) : jobOptions(options) {}
    MeasurementJob(const std::map<std::string, std::string>& metaData, const JobOptions& options)
        : metaData(metaData), jobOptions(options) {}
    MeasurementJob(const MeasurementJob& other);
    MeasurementJob& operator=(const MeasurementJob& other);

    std::map<std::string, std::string> metaData;
    std::vector<std::shared_ptr<AbstractStopCondition>> stopConditions;
    // Guarded by lastJobInfoMutex.
    JobInfo lastJobInfo;
    mutable std::mutex lastJobInfoMutex;
    JobOptions jobOptions;
};
