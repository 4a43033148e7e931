#pragma once
// Holder of the Python facade objects. Dropping a connected facade ends its connection, and the
// library's threads may be waiting for the interpreter lock right then to call a Python callback:
// the status callback is cleared and the connection ended with the lock released, and only then is the
// facade (with its handlers) destroyed.

#include <pybind11/pybind11.h>

#include <memory>

class VarnelLink;

namespace [[gnu::visibility("hidden")]] varnel_py {

void releaseFacade(VarnelLink* link);

struct FacadeDelete {
    void operator()(VarnelLink* link) const { releaseFacade(link); }
};

template <typename T> using FacadeHolder = std::unique_ptr<T, FacadeDelete>;

} // namespace gnu::visibility("hidden")]]varnel_py
