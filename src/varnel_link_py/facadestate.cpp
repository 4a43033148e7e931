#include "facadestate.h"

#include "varnel_link_json/events/varnellinkeventhandler.h"
#include "varnel_link_json/varnellink.h"

#include <algorithm>
#include <unordered_map>

namespace py = pybind11;

namespace varnel_py {

namespace {

// Never destroyed: at process exit the interpreter is gone, and dropping Python references then would
// crash.
std::unordered_map<const VarnelLink*, FacadeState>& facades() {
    static auto* map = new std::unordered_map<const VarnelLink*, FacadeState>();
    return *map;
}

// A handler's callable, for as long as the handler lives. Expired entries are swept now and then.
std::unordered_map<const VarnelLinkEventHandler*, std::weak_ptr<detail::CallableSlot>>& handlerCallables() {
    static auto* map =
        new std::unordered_map<const VarnelLinkEventHandler*, std::weak_ptr<detail::CallableSlot>>();
    return *map;
}

const FacadeState* findState(PyObject* self) {
    try {
        const auto it = facades().find(&py::handle(self).cast<const VarnelLink&>());
        return it == facades().end() ? nullptr : &it->second;
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<detail::CallableSlot> findCallable(PyObject* self) {
    try {
        const auto it = handlerCallables().find(&py::handle(self).cast<const VarnelLinkEventHandler&>());
        return it == handlerCallables().end() ? nullptr : it->second.lock();
    } catch (...) {
        return nullptr;
    }
}

// Drops the reference after the slot no longer holds it: what its release runs may look at the slot.
void clearSlot(detail::CallableSlot& slot) {
    const py::object dropped = std::move(slot.callable);
}

int traverseFacade(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!py::detail::is_holder_constructed(self)) {
        return 0;
    }
    if (const FacadeState* state = findState(self)) {
        if (state->statusCallback) {
            Py_VISIT(state->statusCallback->callable.ptr());
        }
        for (const py::object& handler : state->handlers) {
            Py_VISIT(handler.ptr());
        }
    }
    return 0;
}

// Handler objects stay: a handler still held elsewhere keeps working, and one that is garbage too is
// cleared by its own type, which also takes its callable out of the native facade's reach.
int clearFacade(PyObject* self) {
    if (!py::detail::is_holder_constructed(self)) {
        return 0;
    }
    if (const FacadeState* state = findState(self); state != nullptr && state->statusCallback) {
        clearSlot(*state->statusCallback);
    }
    return 0;
}

int traverseHandler(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!py::detail::is_holder_constructed(self)) {
        return 0;
    }
    if (const auto slot = findCallable(self)) {
        Py_VISIT(slot->callable.ptr());
    }
    return 0;
}

int clearHandler(PyObject* self) {
    if (!py::detail::is_holder_constructed(self)) {
        return 0;
    }
    if (const auto slot = findCallable(self)) {
        clearSlot(*slot);
    }
    return 0;
}

void makeCollectable(PyHeapTypeObject* heapType, traverseproc traverse, inquiry clear) {
    PyTypeObject* type = &heapType->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = traverse;
    type->tp_clear = clear;
}

} // namespace

FacadeState& stateOf(const VarnelLink& link) {
    return facades()[&link];
}

void forgetState(const VarnelLink& link) {
    const auto it = facades().find(&link);
    if (it == facades().end()) {
        return;
    }
    // Moved out first: dropping a handler object may run Python code that looks at the table.
    const FacadeState dropped = std::move(it->second);
    facades().erase(it);
}

void rememberHandler(const VarnelLink& link, py::object handler) {
    std::vector<py::object>& handlers = stateOf(link).handlers;
    if (std::none_of(handlers.begin(), handlers.end(),
                     [&](const py::object& known) { return known.is(handler); })) {
        handlers.push_back(std::move(handler));
    }
}

void forgetHandler(const VarnelLink& link, const py::object& handler) {
    const auto it = facades().find(&link);
    if (it == facades().end()) {
        return;
    }
    std::vector<py::object>& handlers = it->second.handlers;
    const auto found = std::find_if(handlers.begin(), handlers.end(),
                                    [&](const py::object& known) { return known.is(handler); });
    if (found != handlers.end()) {
        const py::object dropped = std::move(*found);
        handlers.erase(found);
    }
}

void rememberHandlerCallable(const VarnelLinkEventHandler& handler, const PyCallable& callable) {
    static std::size_t sweepAt = 64;
    auto& callables = handlerCallables();
    if (callables.size() >= sweepAt) {
        std::erase_if(callables, [](const auto& entry) { return entry.second.expired(); });
        sweepAt = std::max<std::size_t>(64, 2 * callables.size());
    }
    callables[&handler] = callable.slot();
}

void showFacadeToCollector(PyHeapTypeObject* heapType) {
    makeCollectable(heapType, &traverseFacade, &clearFacade);
}

void showHandlerToCollector(PyHeapTypeObject* heapType) {
    makeCollectable(heapType, &traverseHandler, &clearHandler);
}

} // namespace varnel_py
