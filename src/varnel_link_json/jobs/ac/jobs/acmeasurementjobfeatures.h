#pragma once
// Live data of an impedance job: holds the job's callbacks and, while the job runs, four handlers
// registered on the session (header, row, waves, finished) that decode each event and call every callback
// in list order. The handlers run on the session's transport thread, and removing them waits for a call
// still running there; they catch nothing. Depends on the impedance live-data messages and Boost.JSON; the
// session only in the .cpp.

#include "json_common/protocol/livedataheadereis.h"
#include "varnel_link_json/jobs/common/live_data/aclivedatamessage.h"
#include "varnel_link_json/jobs/common/live_data/livedatacallbacks.h"

#include <boost/json/object.hpp>

class LinkJsonSession;

class AcMeasurementJobFeatures {
public:
    // Both throw std::invalid_argument for a callback without a target: it would otherwise throw on the
    // transport thread at the first event.
    explicit AcMeasurementJobFeatures(const AcLiveDataCallbackList& callbacks);
    explicit AcMeasurementJobFeatures(AcLiveDataCallbackList&& callbacks);

    // A copy gets the header and the callbacks, never the registration: registered handlers are bound
    // to the object that registered them.
    AcMeasurementJobFeatures(const AcMeasurementJobFeatures& other);
    AcMeasurementJobFeatures& operator=(const AcMeasurementJobFeatures& other);

    // Callbacks are added before the job is handed to the session, never while it runs.
    void addLivedataEventHandler(AcLiveDataCallback&& callback);

    // Registers fresh handlers for LIVE_DATA_HEADER_EIS, LIVE_DATA_ROW_EIS, LIVE_DATA_WAVES and
    // LIVE_DATA_FINISHED and forgets the previous run's header. Pair every call with removeEventHandlers
    // on the same session.
    void setEventHandlers(LinkJsonSession& session);
    void removeEventHandlers(LinkJsonSession& session);

    // Decoders behind the registered handlers; public so that a stored event can be replayed.
    void headerEventHandler(const boost::json::object& event);
    void rowEisEventHandler(const boost::json::object& event);
    void wavesEventHandler(const boost::json::object& event);
    void finishedEventHandler(const boost::json::object& event);

    const LiveDataHeaderEis& getHeader() const { return header; }
    const AcLiveDataCallbackList& getCallbacks() const { return callbacks; }

private:
    void deliver(const AcLiveDataMessage& message) const;

    LiveDataHeaderEis header;
    AcLiveDataCallbackList callbacks;
    LiveDataEventHandler headerHandler;
    LiveDataEventHandler rowHandler;
    LiveDataEventHandler wavesHandler;
    LiveDataEventHandler finishedHandler;
};
