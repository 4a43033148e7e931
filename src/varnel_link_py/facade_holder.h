#pragma once
// Holder of the Python facade objects. Dropping a connected facade ends its connection, and the
// library's threads may be waiting for the interpreter lock right then to call a Python callback:
// the status callback is cleared and the connection ended with the lock released, and only then is the
// facade (with its handlers) destroyed.

#include "facadestate.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string_view>

class VarnelLink;

namespace [[gnu::visibility("hidden")]] varnel_py {

void releaseFacade(VarnelLink* link);

struct FacadeDelete {
    void operator()(VarnelLink* link) const { releaseFacade(link); }
};

template <typename T> using FacadeHolder = std::unique_ptr<T, FacadeDelete>;

// The Python constructor of both facade classes; the destination is also noted beside the facade.
template <typename Facade>
FacadeHolder<Facade> makeFacade(std::string_view host, std::string_view port, unsigned int flags,
                                std::string_view user, std::string_view password) {
    FacadeHolder<Facade> link(new Facade(host, port, flags, user, password));
    FacadeState& state = stateOf(*link);
    state.host = host;
    state.port = port;
    return link;
}

} // namespace gnu::visibility("hidden")]]varnel_py
