#pragma once
// Helpers shared by the DC and impedance live-data features. Depends on Boost.JSON and the standard library.

#include <boost/json/object.hpp>

#include <functional>
#include <memory>
#include <stdexcept>

using LiveDataEventHandler = std::shared_ptr<std::function<void(const boost::json::object&)>>;

// An empty std::function would only fail on the transport thread, at the first event: refuse it here.
template <typename Callback> void requireCallbackTarget(const Callback& callback) {
    if (!callback) {
        throw std::invalid_argument("live-data callback without a target");
    }
}

template <typename CallbackList> void requireCallbackTargets(const CallbackList& callbacks) {
    for (const auto& callback : callbacks) {
        requireCallbackTarget(callback);
    }
}

// A new handler object calling `decode` on `feature`; it refers to the feature without owning it.
template <typename Feature>
LiveDataEventHandler bindLiveDataDecoder(Feature* feature,
                                         void (Feature::*decode)(const boost::json::object&)) {
    return std::make_shared<std::function<void(const boost::json::object&)>>(
        [feature, decode](const boost::json::object& event) { (feature->*decode)(event); });
}

// In list order; the first exception ends the delivery of that message.
template <typename CallbackList, typename Message>
void deliverToCallbacks(const CallbackList& callbacks, const Message& message) {
    for (const auto& callback : callbacks) {
        callback(message);
    }
}
