#include "blockingcall.h"

#include "facadestate.h"
#include "pycallable.h"

#include <unistd.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>

namespace varnel_py {

namespace {

// How long the Python thread waits between two looks at pending signals: the delay of a Ctrl-C.
constexpr std::chrono::milliseconds kSignalSlice{20};
// A cancellation may come before the call has registered what it waits for: it is repeated this often.
constexpr std::chrono::milliseconds kCancelRepeat{100};
// A worker with nothing to do for this long ends.
constexpr std::chrono::seconds kWorkerIdle{10};

// Worker threads for waiting calls. Usually one call at a time, but a signal handler may make a call
// while another waits, and a call left running after Ctrl-C keeps its worker: a task that finds no idle
// worker gets a new one.
class WorkerPool {
public:
    void run(std::function<void()> task) {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
        if (tasks.size() > idle) {
            try {
                std::thread([this] { work(); }).detach();
            } catch (...) {
                tasks.pop_back();
                throw;
            }
        }
        wake.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            const bool woken = wake.wait_for(lock, kWorkerIdle, [this] { return !tasks.empty(); });
            --idle;
            if (!woken) {
                return;
            }
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    std::size_t idle = 0;
};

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

bool Completion::finish() {
    std::lock_guard lock(mutex);
    done = true;
    changed.notify_all();
    return left;
}

bool Completion::leave() {
    std::lock_guard lock(mutex);
    left = !done;
    return left;
}

bool Completion::waitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, time, [this] { return done; });
}

bool signalsReachThisThread() {
    return _PyOS_IsMainThread() != 0;
}

void runOnWorker(std::function<void()> task) {
    // Never destroyed: idle workers may still wait on it at exit. A forked child has none of the
    // parent's workers and starts a pool of its own.
    static WorkerPool* pool = nullptr;
    static pid_t owner = 0;
    if (pool == nullptr || owner != ::getpid()) {
        pool = new WorkerPool();
        owner = ::getpid();
    }
    pool->run(std::move(task));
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

void disconnectCall(VarnelLink& link) {
    const auto end = [](VarnelLink& facade) {
        facade.setConnectionStatusCallback({});
        facade.disconnect();
    };
    // On record until a later connect or disconnect has seen it finished.
    auto completion = std::make_shared<detail::Completion>();
    stateOf(link).disconnecting = completion;
    const auto endHere = [&] {
        // Finished however it ends: the calls that wait for it would otherwise wait for ever.
        struct Finish {
            detail::Completion& completion;
            ~Finish() { completion.finish(); }
        } finish{*completion};
        pybind11::gil_scoped_release release;
        end(link);
    };
    if (!detail::signalsReachThisThread()) {
        endHere();
        return;
    }
    struct Shared {
        // The Python facade: a disconnect left running after Ctrl-C still uses it.
        pybind11::object facade;
        std::shared_ptr<detail::Completion> completion;
    };
    auto shared = std::make_shared<Shared>();
    shared->facade = pybind11::cast(&link, pybind11::return_value_policy::reference);
    shared->completion = completion;
    try {
        detail::runOnWorker([shared, &link, end] {
            end(link);
            if (shared->completion->finish()) {
                dropOnLibraryThread(std::move(shared->facade));
            }
        });
    } catch (const std::system_error&) {
        shared->facade = pybind11::object();
        endHere();
        return;
    }
    try {
        detail::waitInterruptibly(*completion, nullptr);
    } catch (...) {
        if (!completion->leave()) {
            shared->facade = pybind11::object();
        }
        throw;
    }
    shared->facade = pybind11::object();
}

void awaitRunningDisconnect(VarnelLink& link, const char* method) {
    // Inside a callback the disconnect may be waiting for this very thread.
    refuseInsideCallback(method);
    const std::shared_ptr<detail::Completion> recorded = stateOf(link).disconnecting;
    if (!recorded) {
        return;
    }
    detail::waitInterruptibly(*recorded, nullptr);
    FacadeState& state = stateOf(link);
    if (state.disconnecting == recorded) {
        state.disconnecting.reset();
    }
}

} // namespace varnel_py
