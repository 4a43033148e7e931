#pragma once

// DC measurement jobs: one class template over a technique's parameter record, one header per technique
// (ocvjob.h, cvjob.h, rampjob.h, accvjob.h, fastcyclingjob.h, pogajob.h, steadystairsjob.h, dpvjob.h,
// npvjob.h, swvjob.h, wavejob.h, wavefilejob.h). A job is the framework's MeasurementJobTemplate plus the
// DC live-data feature, which hands decoded header, rows and end messages to the user's callbacks while
// the job runs. Include a technique's header, never only this one: records with their own JSON or XML form
// declare it there, and that declaration must be seen wherever the job class is used.
//
// The library checks no value of a record; the workstation judges the parameters at start.
//
// Depends on the job framework (parameter_object_json.h), the stop conditions and the DC live-data
// feature; the session is only named.

#include "varnel_link_json/jobs/common/stopcondition.h"
#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <utility>

template <class P, auto JobName> class DcMeasurementJob : public MeasurementJobTemplate<P, JobName> {
    using Base = MeasurementJobTemplate<P, JobName>;

public:
    // Every form copies the record and starts with default job options. Lists taken by rvalue are moved
    // in and leave the caller's list empty; lists taken by const reference are copied (stop conditions
    // stay shared). A callback without a target is refused with std::invalid_argument: it could only fail
    // later, on the transport thread.

    // callback list, no meta data
    DcMeasurementJob(const P& parameters, DcLiveDataCallbackList&& callbacks)
        : Base(parameters, ::JobOptions{}), features(std::move(callbacks)) {}
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks)
        : Base(parameters, ::JobOptions{}), features(callbacks) {}
    DcMeasurementJob(const P& parameters, DcLiveDataCallbackList&& callbacks,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, std::move(callbacks)) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, callbacks) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, callbacks) {
        this->stopConditions = stopConditions;
    }

    // callback list with meta data
    DcMeasurementJob(const P& parameters, DcLiveDataCallbackList&& callbacks, const MetaData& metaData)
        : Base(parameters, metaData, ::JobOptions{}), features(std::move(callbacks)) {}
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks, const MetaData& metaData)
        : Base(parameters, metaData, ::JobOptions{}), features(callbacks) {}
    DcMeasurementJob(const P& parameters, DcLiveDataCallbackList&& callbacks, const MetaData& metaData,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, std::move(callbacks), metaData) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks, const MetaData& metaData,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, callbacks, metaData) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, DcLiveDataCallbackList&& callbacks, const MetaData& metaData,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, std::move(callbacks), metaData) {
        this->stopConditions = stopConditions;
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallbackList& callbacks, const MetaData& metaData,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, callbacks, metaData) {
        this->stopConditions = stopConditions;
    }

    // no callbacks
    explicit DcMeasurementJob(const P& parameters) : DcMeasurementJob(parameters, DcLiveDataCallbackList{}) {}
    DcMeasurementJob(const P& parameters, StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{}) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{}) {
        this->stopConditions = stopConditions;
    }

    // one callback, no meta data
    DcMeasurementJob(const P& parameters, DcLiveDataCallback&& callback,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{std::move(callback)}) {
        this->stopConditions = stopConditions;
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallback& callback,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{callback}) {
        this->stopConditions = stopConditions;
    }

    // meta data, no callbacks; (record, meta data, moved stop conditions) rebuilds a job from a dataset
    DcMeasurementJob(const P& parameters, const MetaData& metaData)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{}, metaData) {}
    DcMeasurementJob(const P& parameters, const MetaData& metaData, const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{}, metaData) {
        this->stopConditions = stopConditions;
    }
    DcMeasurementJob(const P& parameters, const MetaData& metaData, StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{}, metaData) {
        takeStopConditions(std::move(stopConditions));
    }

    // one callback with meta data
    DcMeasurementJob(const P& parameters, DcLiveDataCallback&& callback, const MetaData& metaData,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{std::move(callback)}, metaData) {
        this->stopConditions = stopConditions;
    }
    DcMeasurementJob(const P& parameters, DcLiveDataCallback&& callback, const MetaData& metaData,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{std::move(callback)}, metaData) {
        takeStopConditions(std::move(stopConditions));
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallback& callback, const MetaData& metaData,
                     const StopConditionList& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{callback}, metaData) {
        this->stopConditions = stopConditions;
    }
    DcMeasurementJob(const P& parameters, const DcLiveDataCallback& callback, const MetaData& metaData,
                     StopConditionList&& stopConditions)
        : DcMeasurementJob(parameters, DcLiveDataCallbackList{callback}, metaData) {
        takeStopConditions(std::move(stopConditions));
    }

    // Appends a callback; it is called after those already held. Callbacks are added before the job is
    // handed to the session.
    void addLivedataEventHandler(DcLiveDataCallback&& callback) {
        features.addLivedataEventHandler(std::move(callback));
    }

    void setEventHandlers(LinkJsonSession& session) override { features.setEventHandlers(session); }
    void removeEventHandlers(LinkJsonSession& session) override { features.removeEventHandlers(session); }
    int getType() const override { return 1; }

    const DcMeasurementJobFeatures& getFeatures() const { return features; }

protected:
    DcMeasurementJobFeatures features;

private:
    void takeStopConditions(StopConditionList&& stopConditions) {
        this->stopConditions = std::move(stopConditions);
        stopConditions.clear();
    }
};
