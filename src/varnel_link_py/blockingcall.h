#pragma once
// Native calls that wait for the network, made from Python.
//
// Signals reach Python code only on the main thread, and only when it runs. So there the native call runs
// on a worker thread while the Python thread waits in short slices with the interpreter lock released and
// looks at pending signals with the lock held between slices. When a signal handler raises (Ctrl-C:
// KeyboardInterrupt), what the call waits for is cancelled and the exception surfaces at once. Other
// threads call directly with the lock released.
//
// Calls made inside a library callback are refused: the library waits for its callback to return, so such
// a call would wait for the very thread it runs on.

#include "varnel_link_json/varnellink.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

class AbstractMeasurementJob;

namespace [[gnu::visibility("hidden")]] varnel_py {

// Raises RuntimeError when this thread runs a callback for the library.
void refuseInsideCallback(const char* method);

// Holds a job for one facade call that runs or waits for it: the library changes the job in place, so a
// second such call with the same job meanwhile raises RuntimeError. Made and dropped with the interpreter
// lock held, which guards the set of held jobs.
class JobInUse {
public:
    JobInUse(const AbstractMeasurementJob& job, const char* method);
    ~JobInUse();
    JobInUse(const JobInUse&) = delete;
    JobInUse& operator=(const JobInUse&) = delete;

private:
    const AbstractMeasurementJob* job;
};

namespace detail {

// Set once by the worker when the call has returned or thrown.
class Completion {
public:
    // True when the caller has stopped waiting (leave): what the call used is the worker's to drop.
    bool finish();
    bool waitFor(std::chrono::milliseconds time);
    // The caller stops waiting; false when the call has finished already.
    bool leave();

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool left = false;
};

// The worker's result, handed to the Python thread.
template <typename R> class Outcome {
public:
    template <typename F> void run(F& call) {
        try {
            value.emplace(call());
        } catch (...) {
            error = std::current_exception();
        }
    }
    R take() {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }

private:
    std::optional<R> value;
    std::exception_ptr error;
};

template <> class Outcome<void> {
public:
    template <typename F> void run(F& call) {
        try {
            call();
        } catch (...) {
            error = std::current_exception();
        }
    }
    void take() {
        if (error) {
            std::rethrow_exception(error);
        }
    }

private:
    std::exception_ptr error;
};

// Whether pending signals can be handled on this thread (the main thread of the main interpreter).
bool signalsReachThisThread();

// Runs `task` on a thread of a small pool kept for these calls (a new thread per call costs more than
// most calls). Interpreter lock held. Throws std::system_error when no thread can be had.
void runOnWorker(std::function<void()> task);

// Interpreter lock held. Waits until `completion` is done. When a signal handler raises meanwhile: with
// `cancel`, calls it (lock released) until the call is done, then raises; without, raises at once.
void waitInterruptibly(Completion& completion, const std::function<void()>* cancel);

template <typename F> auto callReleased(F& call) -> std::invoke_result_t<F&> {
    pybind11::gil_scoped_release release;
    return call();
}

} // namespace detail

// Runs `call`, which must not touch Python objects, until it returns; on a signal `cancel` makes it return
// soon. Interpreter lock held on entry and exit.
template <typename F>
auto runBlocking(const char* method, const std::function<void()>& cancel, F&& call)
    -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    refuseInsideCallback(method);
    if (!detail::signalsReachThisThread()) {
        return detail::callReleased(call);
    }
    detail::Outcome<Result> outcome;
    detail::Completion completion;
    try {
        // Touches nothing of this frame once the completion is set: the frame may be gone by then.
        detail::runOnWorker([&] {
            outcome.run(call);
            completion.finish();
        });
    } catch (const std::system_error&) {
        return detail::callReleased(call);
    }
    detail::waitInterruptibly(completion, &cancel);
    return outcome.take();
}

// For a call that owns everything it uses (copies only): on a signal it is left to finish on its own.
template <typename F> auto runDetached(const char* method, F call) -> std::invoke_result_t<F&> {
    using Result = std::invoke_result_t<F&>;
    refuseInsideCallback(method);
    if (!detail::signalsReachThisThread()) {
        return detail::callReleased(call);
    }
    struct Shared {
        explicit Shared(F call) : call(std::move(call)) {}
        F call;
        detail::Outcome<Result> outcome;
        detail::Completion completion;
    };
    auto shared = std::make_shared<Shared>(std::move(call));
    try {
        detail::runOnWorker([shared] {
            shared->outcome.run(shared->call);
            shared->completion.finish();
        });
    } catch (const std::system_error&) {
        return detail::callReleased(shared->call);
    }
    detail::waitInterruptibly(shared->completion, nullptr);
    return shared->outcome.take();
}

// A facade operation that waits for the workstation: a signal cancels every pending operation of the
// facade, which ends the call with STOPPED_MANUALLY (a job waited for is marked so too).
template <typename F> auto facadeCall(VarnelLink& link, const char* method, F&& call) {
    return runBlocking(
        method, [&link] { link.cancelPendingOperations(); }, std::forward<F>(call));
}

// disconnect(): it waits for a callback that is running to return. Ctrl-C ends the wait at once; the
// disconnect then finishes on its worker, which keeps the Python facade alive until it has. Interpreter
// lock held on entry and exit.
void disconnectCall(VarnelLink& link);

// Waits for a disconnect of the facade that is still running (on another thread, or left to finish by
// Ctrl-C): connect and disconnect would wait for it inside the library, where Ctrl-C does not reach.
// Ctrl-C ends this wait at once. Raises RuntimeError inside a library callback, as `method` would.
// Interpreter lock held on entry and exit.
void awaitRunningDisconnect(VarnelLink& link, const char* method);

// do_job and wait_for_job_to_finish of both facades (the operation dispatches to the raising override).
inline ErrorObject jobCall(VarnelLink& link, AbstractMeasurementJob& job, const char* method,
                           ErrorObject (VarnelLink::*operation)(AbstractMeasurementJob&)) {
    const JobInUse held(job, method);
    return facadeCall(link, method, [&] { return (link.*operation)(job); });
}

} // namespace gnu::visibility("hidden")]]varnel_py
