// Finding workstations on the LAN: the blocking scan and the records it returns. The asynchronous scan
// stays native only; Python threads give the same without a callback crossing threads.

#include "blockingcall.h"
#include "registrations.h"

#include "varnel_link_json/autodiscovery.h"

#include <pybind11/chrono.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kDiscoveredDeviceDoc = R"(
    Network location of a device found by :class:`varnel_link.AutoDiscovery`.

    The object only contains the address and port of the device. To read its details
    (serial number, model, firmware, ...), construct a :class:`varnel_link.VarnelLink` with the
    address and port and call :meth:`varnel_link.VarnelLink.id`.
    )";

constexpr const char* kAutoDiscoveryDoc = R"(
    Discovers Varnel devices on the local network.

    The scanner broadcasts a discovery request on every local network interface. Reachable devices
    answer with their address and port.
    )";

constexpr const char* kInitDoc = R"(
    Create an auto discovery scanner.

    :param discovery_timeout: how long to listen for device responses as a :class:`datetime.timedelta`
    )";

constexpr const char* kDiscoverDoc = R"(
    Scan the local network for Varnel devices.

    Broadcasts a discovery request on every local network interface and blocks until the timeout
    passed to the constructor has elapsed, then returns the devices that answered.

    .. code-block:: python

        from datetime import timedelta
        import varnel_link

        discovery = varnel_link.AutoDiscovery(discovery_timeout=timedelta(seconds=3))
        devices = discovery.discover()
        print(f"Found {len(devices)} device(s):")
        for device in devices:
            marker = "  <<RECOVERY MODE>>" if device.recovery_mode else ""
            print(f"{device.url}{marker}")
            print(repr(device))

    The returned objects only contain address and port. To read serial number, model name, firmware
    version and so on, pass the address and port to a :class:`varnel_link.VarnelLink` and call
    :meth:`varnel_link.VarnelLink.id`, which queries the identification without establishing a persistent connection.

    :returns: list of :class:`varnel_link.DiscoveredDevice` objects found on the network
    )";

constexpr const char* kSetRouteDoc = R"(
    For tests only: send the probes from the given local addresses to the given address and port
    instead of broadcasting. Do not call it while a scan runs.
    )";

// Every field is read-only, so a DiscoveredDevice can only be inspected from Python. Since
// ip_address and port are joined by string concatenation, port is held as text, not as a number.
void registerDiscoveredDevice(py::module_& m) {
    py::class_<DiscoveredDevice>(m, "DiscoveredDevice", kDiscoveredDeviceDoc)
        .def_readonly("ip_address", &DiscoveredDevice::ip_address, "IPv4 address of the device.")
        .def_readonly("port", &DiscoveredDevice::port, "Port the device listens on.")
        .def_readonly("recovery_mode", &DiscoveredDevice::recovery_mode,
                      "True if the device is in recovery mode.")
        .def_property_readonly(
            "url", [](const DiscoveredDevice& d) { return d.ip_address + ":" + d.port; },
            "Address and port in ``ip:port`` notation.")
        .def("__repr__", [](const DiscoveredDevice& d) {
            // Renders recovery_mode as the Python literals True or False, and quotes ip_address
            // and port as strings.
            return "DiscoveredDevice(ip_address='" + d.ip_address + "', port='" + d.port +
                   "', recovery_mode=" + (d.recovery_mode ? "True" : "False") + ")";
        });
}

// Registers the scanner class with a shared_ptr holder, which discover relies on to keep the
// scanner alive while a scan runs.
void registerAutoDiscovery(py::module_& m) {
    // Shared, so that a scan left running after Ctrl-C keeps its scanner alive by itself.
    py::class_<AutoDiscovery, std::shared_ptr<AutoDiscovery>>(m, "AutoDiscovery", kAutoDiscoveryDoc)
        .def(py::init([](std::chrono::milliseconds discovery_timeout) {
                 // The timeout arrives already converted to milliseconds by the pybind11 chrono
                 // caster, from a datetime.timedelta. It defaults to 3000 ms.
                 return std::make_shared<AutoDiscovery>(discovery_timeout);
             }),
             py::arg("discovery_timeout") = std::chrono::milliseconds(3000), kInitDoc)
        .def(
            "discover",
            [](const std::shared_ptr<AutoDiscovery>& self) {
                // The scan waits out the whole listening time; other Python threads go on meanwhile.
                std::vector<DiscoveredDevice> devices =
                    varnel_py::runDetached("discover", [self] { return self->discover(); });
                // The list is sized to the number of devices and filled by index. Each device is
                // moved into its Python object, since the vector is not used afterwards.
                py::list result(devices.size());
                for (std::size_t i = 0; i < devices.size(); ++i) {
                    result[i] = py::cast(std::move(devices[i]));
                }
                return result;
            },
            kDiscoverDoc)
        .def(
            "_set_route",
            [](AutoDiscovery& self, std::vector<std::string> local_addresses, std::string probe_address,
               std::uint16_t probe_port) {
                // The three arguments are taken by value and moved into the Route, so no second
                // copy of the strings is made.
                self.setRoute(
                    AutoDiscovery::Route{std::move(local_addresses), std::move(probe_address), probe_port});
            },
            py::arg("local_addresses"), py::arg("probe_address"), py::arg("probe_port"), kSetRouteDoc);
}

} // namespace

// Registers the device record first, then the scanner that returns it.
void init_discovery_wrap(py::module_& m) {
    registerDiscoveredDevice(m);
    registerAutoDiscovery(m);
}
