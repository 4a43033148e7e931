/*
 * Implements the live data of a DC job. The constructors check the callbacks' targets.
 * setEventHandlers clears the kept header and registers three decoders on the session. Each
 * decoder turns its event into a DcLiveDataMessage and passes it to deliver, which hands it to the
 * callbacks. The header from the latest LIVE_DATA_HEADER event is kept and attached to every later
 * rows and finished message, so rows are labelled by whichever header came before them. The
 * handler objects are stored as members so that removeEventHandlers can pass the same objects back
 * to the session.
 */
#include "varnel_link_json/jobs/dc/jobs/dcmeasurementjobfeatures.h"

#include "json_common/protocol/livedataheader_json.h"
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"
#include "varnel_link_json/jobs/common/live_data/livedatacallbacks.h"
#include "varnel_link_json/link_json_session.h"

#include <boost/json/value_to.hpp>

DcMeasurementJobFeatures::DcMeasurementJobFeatures(const DcLiveDataCallbackList& callbacks)
    : callbacks(callbacks) {
    requireCallbackTargets(this->callbacks);
}

DcMeasurementJobFeatures::DcMeasurementJobFeatures(DcLiveDataCallbackList&& callbacks)
    : callbacks(std::move(callbacks)) {
    requireCallbackTargets(this->callbacks);
}

// The handler members are left default-constructed, so a fresh copy holds no handles until it
// registers itself.
DcMeasurementJobFeatures::DcMeasurementJobFeatures(const DcMeasurementJobFeatures& other)
    : header(other.header), callbacks(other.callbacks) {}

// The assignment leaves this object's own handler members untouched, so an object that is still
// registered keeps the handles that removeEventHandlers clears.
DcMeasurementJobFeatures& DcMeasurementJobFeatures::operator=(const DcMeasurementJobFeatures& other) {
    header = other.header;
    callbacks = other.callbacks;
    return *this;
}

void DcMeasurementJobFeatures::addLivedataEventHandler(DcLiveDataCallback&& callback) {
    // The target is checked before push_back, so a callback without a target never enters the
    // list.
    requireCallbackTarget(callback);
    callbacks.push_back(std::move(callback));
}

void DcMeasurementJobFeatures::setEventHandlers(LinkJsonSession& session) {
    // A new run must not label its first rows with the previous run's columns.
    header = LiveDataHeader();
    // Each handler is built from this object's address, so the object must stay alive and in place
    // until removeEventHandlers runs.
    headerHandler = bindLiveDataDecoder(this, &DcMeasurementJobFeatures::headerEventHandler);
    rowsHandler = bindLiveDataDecoder(this, &DcMeasurementJobFeatures::rowEventHandler);
    finishedHandler = bindLiveDataDecoder(this, &DcMeasurementJobFeatures::finishedEventHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_HEADER, headerHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void DcMeasurementJobFeatures::removeEventHandlers(LinkJsonSession& session) {
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_HEADER, headerHandler);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_ROWS, rowsHandler);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void DcMeasurementJobFeatures::headerEventHandler(const boost::json::object& event) {
    // Decoded in full before the kept header changes, so a bad event leaves it as it was.
    header = boost::json::value_to<LiveDataHeader>(requireEventMember(event, "header"));
    deliver(DcLiveDataMessage{DcLiveDataMessage::Kind::HEADER, header, DUMMY_ROWS});
}

// Rows that arrive before any header event are delivered with the empty header set by
// setEventHandlers.
void DcMeasurementJobFeatures::rowEventHandler(const boost::json::object& event) {
    const std::vector<std::vector<double>> rows = liveDataNumberRows(requireEventMember(event, "data"));
    deliver(DcLiveDataMessage{DcLiveDataMessage::Kind::ROWS, header, rows});
}

void DcMeasurementJobFeatures::finishedEventHandler(const boost::json::object&) {
    deliver(DcLiveDataMessage{DcLiveDataMessage::Kind::FINISHED, header, DUMMY_ROWS});
}

// All three event kinds go through this one call, so each reaches the callbacks in the same list
// order.
void DcMeasurementJobFeatures::deliver(const DcLiveDataMessage& message) const {
    deliverToCallbacks(callbacks, message);
}
