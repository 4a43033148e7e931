/*
 * Implements the impedance live-data feature. Callbacks pass through requireCallbackTargets before
 * they are kept. setEventHandlers binds the four decoders to this object, stores the bound
 * handlers and registers them; removeEventHandlers clears those same stored handlers. Each decoder
 * builds one AcLiveDataMessage of its kind, stamped with the last kept header, with DUMMY_ROW or
 * DUMMY_WAVES in the slots that kind lacks, and passes it through deliver.
 */
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjobfeatures.h"

#include "json_common/protocol/livedataheadereis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedataroweis_json.h"
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis_json.h"
#include "varnel_link_json/jobs/common/live_data/eventjsonhelpers.h"
#include "varnel_link_json/jobs/common/live_data/livedatacallbacks.h"
#include "varnel_link_json/link_json_session.h"

#include <boost/json/value_to.hpp>

AcMeasurementJobFeatures::AcMeasurementJobFeatures(const AcLiveDataCallbackList& callbacks)
    : callbacks(callbacks) {
    requireCallbackTargets(this->callbacks);
}

AcMeasurementJobFeatures::AcMeasurementJobFeatures(AcLiveDataCallbackList&& callbacks)
    : callbacks(std::move(callbacks)) {
    // Checks the member rather than the parameter, because the initialiser has already moved from
    // the parameter.
    requireCallbackTargets(this->callbacks);
}

// The four handlers stay default-constructed: the originals are bound to the other object's this,
// so copying them would let this copy clear that object's registration.
AcMeasurementJobFeatures::AcMeasurementJobFeatures(const AcMeasurementJobFeatures& other)
    : header(other.header), callbacks(other.callbacks) {}

AcMeasurementJobFeatures& AcMeasurementJobFeatures::operator=(const AcMeasurementJobFeatures& other) {
    header = other.header;
    callbacks = other.callbacks;
    return *this;
}

void AcMeasurementJobFeatures::addLivedataEventHandler(AcLiveDataCallback&& callback) {
    // Checked before the push, so a refused callback leaves the list unchanged.
    requireCallbackTarget(callback);
    callbacks.push_back(std::move(callback));
}

void AcMeasurementJobFeatures::setEventHandlers(LinkJsonSession& session) {
    // A new run must not label its first rows with the previous run's header.
    header = LiveDataHeaderEis();
    // Each handler holds this, so the object must stay alive while it is registered; the handlers
    // are kept as members so that removeEventHandlers can hand the same objects back to
    // clearEventHandler.
    headerHandler = bindLiveDataDecoder(this, &AcMeasurementJobFeatures::headerEventHandler);
    rowHandler = bindLiveDataDecoder(this, &AcMeasurementJobFeatures::rowEisEventHandler);
    wavesHandler = bindLiveDataDecoder(this, &AcMeasurementJobFeatures::wavesEventHandler);
    finishedHandler = bindLiveDataDecoder(this, &AcMeasurementJobFeatures::finishedEventHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_HEADER_EIS, headerHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_ROW_EIS, rowHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_WAVES, wavesHandler);
    session.setEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void AcMeasurementJobFeatures::removeEventHandlers(LinkJsonSession& session) {
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_HEADER_EIS, headerHandler);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_ROW_EIS, rowHandler);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_WAVES, wavesHandler);
    session.clearEventHandler(EventTypeEnum::LIVE_DATA_FINISHED, finishedHandler);
}

void AcMeasurementJobFeatures::headerEventHandler(const boost::json::object& event) {
    // Decoded in full before the kept header changes, so a bad event leaves it as it was.
    header = boost::json::value_to<LiveDataHeaderEis>(requireEventMember(event, "header"));
    deliver(AcLiveDataMessage{AcLiveDataMessage::Kind::HEADER, header, DUMMY_ROW, DUMMY_WAVES});
}

// Until a header event arrives in this run, rows carry the default header set by setEventHandlers.
void AcMeasurementJobFeatures::rowEisEventHandler(const boost::json::object& event) {
    // The row's members sit directly in the event object.
    const LiveDataRowEis row = liveDataRowEisFromEvent(event);
    deliver(AcLiveDataMessage{AcLiveDataMessage::Kind::ROW, header, row, DUMMY_WAVES});
}

void AcMeasurementJobFeatures::wavesEventHandler(const boost::json::object& event) {
    const LiveDataWavesEis waves = liveDataWavesEisFromEvent(event);
    deliver(AcLiveDataMessage{AcLiveDataMessage::Kind::WAVES, header, DUMMY_ROW, waves});
}

// The event's content is unused; the kept header is not reset, so getHeader still returns this
// run's header.
void AcMeasurementJobFeatures::finishedEventHandler(const boost::json::object&) {
    deliver(AcLiveDataMessage{AcLiveDataMessage::Kind::FINISHED, header, DUMMY_ROW, DUMMY_WAVES});
}

void AcMeasurementJobFeatures::deliver(const AcLiveDataMessage& message) const {
    deliverToCallbacks(callbacks, message);
}
