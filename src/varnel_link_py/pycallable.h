#pragma once
// A Python callable that the library may hold, copy, call and drop on any of its threads.
// Copies only share one reference (no interpreter lock needed); the last copy drops the Python reference
// under the lock, and the garbage collector may drop it earlier (see CallableSlot). A call takes the lock,
// converts the arguments to new Python objects, and hands an exception raised by the callable to
// sys.unraisablehook, so the library simply goes on.

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

namespace [[gnu::visibility("hidden")]] varnel_py {

namespace detail {

// True while the interpreter can still run Python code for a foreign thread.
inline bool interpreterUsable() {
    return Py_IsInitialized() != 0 && _Py_IsFinalizing() == 0;
}

// A library thread keeps one Python thread state for its whole life: making and dropping one per call
// costs more than most callbacks themselves. The state goes with the thread, while the interpreter
// still runs; after that the interpreter has dropped it itself.
class ForeignThreadState {
public:
    // Call without the interpreter lock, on a thread Python does not know yet or made here.
    static void adopt() {
        thread_local ForeignThreadState kept;
        if (!kept.held && PyGILState_GetThisThreadState() == nullptr) {
            kept.state = PyGILState_Ensure();
            kept.held = true;
            PyEval_SaveThread();
        }
    }

    ~ForeignThreadState() {
        if (held && interpreterUsable()) {
            PyEval_RestoreThread(PyGILState_GetThisThreadState());
            PyGILState_Release(state);
        }
    }

private:
    PyGILState_STATE state{};
    bool held = false;
};

} // namespace detail

// Whether this thread holds the interpreter lock. PyGILState_Check cannot tell once the process has made
// a sub-interpreter (it then always answers yes); the current thread state can.
inline bool holdsGil() {
    return pybind11::detail::get_thread_state_unchecked() != nullptr;
}

// How many callables this thread is running for the library, and how many of them belong to event
// handlers. The library waits for such a call to return: code that would wait for the library's thread
// (ending its session, waiting for a reply) must not run inside one.
inline thread_local int libraryCallbackDepth = 0;
inline thread_local int eventCallbackDepth = 0;

inline bool insideLibraryCallback() {
    return libraryCallbackDepth > 0;
}

inline bool insideEventCallback() {
    return eventCallbackDepth > 0;
}

// Counts one running call in `depth` for as long as it lives.
class CallbackMark {
public:
    explicit CallbackMark(int& depth) : depth(depth) { ++depth; }
    ~CallbackMark() { --depth; }
    CallbackMark(const CallbackMark&) = delete;
    CallbackMark& operator=(const CallbackMark&) = delete;

private:
    int& depth;
};

// Drops a Python reference on any thread, holding the interpreter lock or not (a library thread, a
// worker): what the release runs counts as inside a callback.
inline void dropOnLibraryThread(pybind11::object object) {
    if (holdsGil()) {
        object = pybind11::object();
    } else if (detail::interpreterUsable()) {
        const CallbackMark mark(libraryCallbackDepth);
        detail::ForeignThreadState::adopt();
        pybind11::gil_scoped_acquire gil;
        object = pybind11::object();
    } else {
        // Too late to touch the interpreter: give up the reference instead of crashing.
        object.release();
    }
}

namespace detail {

// The one Python reference that every copy of a PyCallable shares. The garbage collector may clear it
// (tp_clear of the Python object that owns it) while the library still holds the copies: they then call
// nothing.
struct CallableSlot {
    pybind11::object callable;
};

struct GilSafeDelete {
    void operator()(CallableSlot* slot) const {
        dropOnLibraryThread(std::move(slot->callable));
        delete slot;
    }
};

} // namespace detail

class PyCallable {
public:
    // Must be built with the interpreter lock held.
    explicit PyCallable(pybind11::object callable)
        : slot_(new detail::CallableSlot{std::move(callable)}, detail::GilSafeDelete{}) {}

    template <typename... Args> void operator()(Args&&... args) const {
        namespace py = pybind11;
        const CallbackMark mark(libraryCallbackDepth);
        if (!detail::interpreterUsable()) {
            return;
        }
        if (!holdsGil()) {
            detail::ForeignThreadState::adopt();
        }
        py::gil_scoped_acquire gil;
        const py::object callable = slot_->callable;
        if (!callable) {
            return;
        }
        try {
            // Records reach Python as copies: the callable may keep them after the library moves on.
            py::tuple arguments = py::make_tuple<py::return_value_policy::copy>(std::forward<Args>(args)...);
            callable(*arguments);
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable(callable);
        } catch (const std::exception& error) {
            // A conversion that failed on the native side (for example text that is not UTF-8).
            PyErr_SetString(PyExc_RuntimeError, error.what());
            PyErr_WriteUnraisable(callable.ptr());
        }
    }

    // Shared with whoever shows the reference to the garbage collector; interpreter lock held to use it.
    const std::shared_ptr<detail::CallableSlot>& slot() const { return slot_; }

private:
    std::shared_ptr<detail::CallableSlot> slot_;
};

} // namespace gnu::visibility("hidden")]]varnel_py
