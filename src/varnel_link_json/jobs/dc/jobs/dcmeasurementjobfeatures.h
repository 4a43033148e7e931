#pragma once
// Live data of a DC job: holds the job's callbacks and, while the job runs, three handlers registered on
// the session (header, rows, finished) that decode each event and call every callback in list order.
// The handlers run on the session's transport thread, and removing them waits for a call still running
// there; they catch nothing.
// Depends on the DC live-data messages and Boost.JSON; the session only in the .cpp.

#include "json_common/protocol/livedataheader.h"
#include "varnel_link_json/jobs/common/live_data/dclivedatamessage.h"
#include "varnel_link_json/jobs/common/live_data/livedatacallbacks.h"

#include <boost/json/object.hpp>

class LinkJsonSession;

class DcMeasurementJobFeatures {
public:
    // Both throw std::invalid_argument for a callback without a target: it would otherwise throw on the
    // transport thread at the first event.
    explicit DcMeasurementJobFeatures(const DcLiveDataCallbackList& callbacks);
    explicit DcMeasurementJobFeatures(DcLiveDataCallbackList&& callbacks);

    // A copy gets the header and the callbacks, never the registration: registered handlers are bound
    // to the object that registered them.
    DcMeasurementJobFeatures(const DcMeasurementJobFeatures& other);
    DcMeasurementJobFeatures& operator=(const DcMeasurementJobFeatures& other);

    // Callbacks are added before the job is handed to the session, never while it runs.
    void addLivedataEventHandler(DcLiveDataCallback&& callback);

    // Registers fresh handlers for LIVE_DATA_HEADER, LIVE_DATA_ROWS and LIVE_DATA_FINISHED and forgets the
    // previous run's header. Pair every call with removeEventHandlers on the same session.
    void setEventHandlers(LinkJsonSession& session);
    void removeEventHandlers(LinkJsonSession& session);

    // Decoders behind the registered handlers; public so that a stored event can be replayed.
    void headerEventHandler(const boost::json::object& event);
    void rowEventHandler(const boost::json::object& event);
    void finishedEventHandler(const boost::json::object& event);

    const LiveDataHeader& getHeader() const { return header; }
    const DcLiveDataCallbackList& getCallbacks() const { return callbacks; }

private:
    void deliver(const DcLiveDataMessage& message) const;

    LiveDataHeader header;
    DcLiveDataCallbackList callbacks;
    LiveDataEventHandler headerHandler;
    LiveDataEventHandler rowsHandler;
    LiveDataEventHandler finishedHandler;
};
