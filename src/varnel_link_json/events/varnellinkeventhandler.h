#pragma once
// The user's event handlers: one event type plus the raw handler the session calls with the event
// object. The factories wrap a typed callback: the raw handler reads the keys that matter, converts them
// into the library's records and calls the callback; events without what the callback needs are dropped.
// Callbacks run on the session's transport thread, one at a time, without the session's locks held; a
// clear on another thread waits for a running call of its handler. Depends on the event and log enums,
// the job information record and the live-data records.

#include "varnel_link_json/events/eventtypeenum.h"
#include "varnel_link_json/events/logseverityenum.h"
#include "varnel_link_json/jobs/common/jobinfo.h"

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LiveDataHeader;
class LiveDataHeaderEis;
class LiveDataRowEis;
class LiveDataWavesEis;

class VarnelLinkEventHandler {
public:
    using RawCallback = std::function<void(const boost::json::object&)>;

    using JobStatusUpdateCallback = std::function<void(JobStatusEnum, const JobInfo&)>;
    using JobLogMessageCallback = std::function<void(
        const std::string& jobId, LogSeverityEnum, const std::string& dateTime, const std::string& message)>;
    using LogMessageCallback =
        std::function<void(LogSeverityEnum, const std::string& dateTime, const std::string& message)>;
    using JobDoneCallback = std::function<void(const JobInfo&)>;
    using LiveDataHeaderCallback = std::function<void(const LiveDataHeader&, const JobInfo&)>;
    using LiveDataHeaderEisCallback = std::function<void(const LiveDataHeaderEis&, const JobInfo&)>;
    using LiveDataRowsCallback = std::function<void(const std::vector<std::vector<double>>&)>;
    using LiveDataRowEisCallback = std::function<void(const LiveDataRowEis&)>;
    using LiveDataWaveCallback = std::function<void(const LiveDataWavesEis&)>;
    using LiveDataFinishedCallback = std::function<void(const JobInfo&)>;

    // Takes the raw callback; `callback` is left empty.
    VarnelLinkEventHandler(EventTypeEnum type, std::shared_ptr<RawCallback>&& callback);

    std::shared_ptr<RawCallback> getRawCallback() const { return rawCallback; }
    EventTypeEnum getType() const { return type; }

    static std::shared_ptr<VarnelLinkEventHandler>
    makeJobStatusUpdateEventHandler(const JobStatusUpdateCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeJobLogMessageEventHandler(const JobLogMessageCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLogMessageEventHandler(const LogMessageCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler> makeJobDoneEventHandler(const JobDoneCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataHeaderEventHandler(const LiveDataHeaderCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataHeaderEisEventHandler(const LiveDataHeaderEisCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataRowsEventHandler(const LiveDataRowsCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataRowEisEventHandler(const LiveDataRowEisCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataWaveEventHandler(const LiveDataWaveCallback& callback);
    static std::shared_ptr<VarnelLinkEventHandler>
    makeLiveDataFinishedEventHandler(const LiveDataFinishedCallback& callback);

private:
    EventTypeEnum type;
    std::shared_ptr<RawCallback> rawCallback;
};
