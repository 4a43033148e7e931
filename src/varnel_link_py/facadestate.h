#pragma once
// What the Python layer keeps beside each native facade, keyed by the facade's address.
//
// The facade holds Python objects through native code, where the garbage collector cannot see them: its
// connection-status callback, the event handler objects registered on it, and the callable inside each
// handler. The Python types of the facades and of the handlers show these to the collector (tp_traverse)
// and drop them when it breaks a cycle (tp_clear), so a callback that refers to its own facade no longer
// keeps both alive for ever. Each Python reference is shown by exactly one owner: the status callback by
// its facade, a handler object by each facade it is registered on, a handler's callable by the handler.
//
// Everything here runs with the interpreter lock held.

#include "pycallable.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

class VarnelLink;
class VarnelLinkEventHandler;

namespace [[gnu::visibility("hidden")]] varnel_py {

namespace detail {
class Completion;
} // namespace detail

struct FacadeState {
    // The destination as last set, for the identity request, which runs apart from the facade.
    std::string host;
    std::string port;
    std::shared_ptr<detail::CallableSlot> statusCallback;
    std::vector<pybind11::object> handlers;
    // The latest disconnect of the facade, also one that Ctrl-C has left to finish in the background:
    // connect and disconnect wait for it where Ctrl-C reaches them, and drop it once it has finished
    // (blockingcall.h).
    std::shared_ptr<detail::Completion> disconnecting;
};

// Made on first use; forgotten when the facade is released.
FacadeState& stateOf(const VarnelLink& link);
void forgetState(const VarnelLink& link);

void rememberHandler(const VarnelLink& link, pybind11::object handler);
void forgetHandler(const VarnelLink& link, const pybind11::object& handler);

// Called for every handler made from Python, with the callable it wraps.
void rememberHandlerCallable(const VarnelLinkEventHandler& handler, const PyCallable& callable);

// For py::custom_type_setup of the two facade classes and of VarnelLinkEventHandler.
void showFacadeToCollector(PyHeapTypeObject* heapType);
void showHandlerToCollector(PyHeapTypeObject* heapType);

} // namespace gnu::visibility("hidden")]]varnel_py
