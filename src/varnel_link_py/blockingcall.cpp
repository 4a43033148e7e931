#include "blockingcall.h"

#include "pycallable.h"

#include <stdexcept>
#include <string>
#include <unordered_set>

namespace varnel_py {

namespace {

// How long the Python thread waits between two looks at pending signals: the delay of a Ctrl-C.
constexpr std::chrono::milliseconds kSignalSlice{20};
// A cancellation may come before the call has registered what it waits for: it is repeated this often.
constexpr std::chrono::milliseconds kCancelRepeat{100};

} // namespace

void refuseInsideCallback(const char* method) {
    if (insideLibraryCallback()) {
        throw std::runtime_error(std::string(method) +
                                 "() cannot be called from a library callback: the connection delivers "
                                 "nothing while a callback runs, so the call would wait for itself");
    }
}

namespace {

std::unordered_set<const AbstractMeasurementJob*>& jobsInUse() {
    static std::unordered_set<const AbstractMeasurementJob*> jobs;
    return jobs;
}

} // namespace

JobInUse::JobInUse(const AbstractMeasurementJob& job, const char* method) : job(&job) {
    if (!jobsInUse().insert(&job).second) {
        throw std::runtime_error(
            std::string(method) +
            "(): this job is already running in another call; a job runs once at a time");
    }
}

JobInUse::~JobInUse() {
    jobsInUse().erase(job);
}

namespace detail {

void Completion::finish() {
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
}

bool Completion::waitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, time, [this] { return done; });
}

bool signalsReachThisThread() {
    return _PyOS_IsMainThread() != 0;
}

void waitInterruptibly(Completion& completion, const std::function<void()>* cancel) {
    for (;;) {
        bool done = false;
        {
            pybind11::gil_scoped_release release;
            done = completion.waitFor(kSignalSlice);
        }
        if (done) {
            return;
        }
        if (PyErr_CheckSignals() == 0) {
            continue;
        }
        pybind11::error_already_set raised;
        if (cancel != nullptr) {
            pybind11::gil_scoped_release release;
            do {
                try {
                    (*cancel)();
                } catch (...) {
                    // The call is still to be waited for; its own result says what went wrong.
                }
            } while (!completion.waitFor(kCancelRepeat));
        }
        throw raised;
    }
}

} // namespace detail

} // namespace varnel_py
