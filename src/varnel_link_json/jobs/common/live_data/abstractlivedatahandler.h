#pragma once
// Interface of a live-data callback object for one message type, for native programs that prefer a
// class with hooks to a lambda. No dependencies.

template <typename Message> class AbstractLiveDataHandler {
public:
    virtual ~AbstractLiveDataHandler() = default;
    virtual void operator()(const Message& message) = 0;
};
