// The plain records that the facade hands out or takes: workstation, connections, stored files, TLS.

#include "link_job_wrap.h"

#include "json_common/configuration/device/workstation_info.h"
#include "varnel_link_json/link_ll_ssl_impl.h"
#include "varnel_link_json/resource.h"
#include "varnel_link_json/websocketconnectioninfo.h"
#include "varnel_link_json/workstationstatus.h"

#include <pybind11/chrono.h>
#include <pybind11/stl.h>

namespace {

// The three record types here get no constructor, so Python can only receive them. Every attribute
// is def_readonly, which means it can be read but not assigned.
void registerWorkstationRecords(py::module_& m) {
    py::class_<WorkstationInfo>(m, "WorkstationInfo")
        .def_readonly("protocol_version", &WorkstationInfo::protocol_version)
        .def_readonly("serial_number", &WorkstationInfo::serial_number)
        .def_readonly("model_name", &WorkstationInfo::model_name)
        .def_readonly("firmware_version", &WorkstationInfo::firmware_version)
        .def_readonly("firmware_build_id", &WorkstationInfo::firmware_build_id)
        .def_readonly("cpu_card_uuid", &WorkstationInfo::cpu_card_uuid)
        .def_readonly("system_mac", &WorkstationInfo::system_mac)
        .def_readonly("system_name", &WorkstationInfo::system_name)
        .def_readonly("mode", &WorkstationInfo::mode);

    // Three read-only fields. uptime and last_dc_calibration go through the converters of the
    // included chrono and stl headers where their types call for it.
    py::class_<WorkstationStatus>(m, "WorkstationStatus")
        .def_readonly("uptime", &WorkstationStatus::uptime)
        .def_readonly("busy", &WorkstationStatus::busy)
        .def_readonly("last_dc_calibration", &WorkstationStatus::last_dc_calibration);

    py::class_<WebsocketConnectionInfo>(m, "WebsocketConnectionInfo")
        .def_readonly("connection_id", &WebsocketConnectionInfo::connection_id)
        .def_readonly("connected_since", &WebsocketConnectionInfo::connected_since)
        .def_readonly("remote_addr", &WebsocketConnectionInfo::remote_addr)
        .def_readonly("remote_port", &WebsocketConnectionInfo::remote_port)
        .def_readonly("target", &WebsocketConnectionInfo::target)
        .def_readonly("user_agent", &WebsocketConnectionInfo::user_agent)
        .def_readonly("using_tls", &WebsocketConnectionInfo::using_tls);
}

// Resource is the only record in this file with a no-argument constructor, alongside the from_id
// factory.
void registerResource(py::module_& m) {
    // from_id takes (type, resource_id), the reverse of the C++ constructor's (resource_id, type),
    // so the lambda swaps them. DATA_CHUNK_SIZE_LIMIT is a read-only class attribute; its getter
    // ignores the class object it is handed and returns the constant.
    py::class_<Resource>(m, "Resource")
        .def(py::init<>())
        .def_static(
            "from_id",
            [](ResourceTypeEnum type, const std::string& resource_id) { return Resource(resource_id, type); },
            py::arg("type"), py::arg("resource_id"))
        .def("is_valid", &Resource::isValid)
        .def("get_id", &Resource::getId)
        .def("get_type", &Resource::getType)
        .def("get_name", &Resource::getName)
        .def("get_creation_date", &Resource::getCreationDate)
        .def("get_last_updated_date", &Resource::getLastUpdatedDate)
        .def("get_size", &Resource::getSize)
        .def_property_readonly_static("DATA_CHUNK_SIZE_LIMIT",
                                      [](const py::object&) { return Resource::DATA_CHUNK_SIZE_LIMIT; });
}

// Registers the TLS records, where lifetimes matter most. Certificates in a verification result
// are views that keep the result alive, and the configuration is the only TLS type Python can
// construct.
void registerTlsRecords(py::module_& m) {
    // sans is bound through a by-value lambda rather than def_readonly. Each read therefore yields
    // a freshly converted object, and changing it does not reach the stored certificate.
    py::class_<TlsCertificateInfo>(m, "TlsCertificateInfo")
        .def_readonly("subject_dn", &TlsCertificateInfo::subject_dn)
        .def_readonly("issuer_dn", &TlsCertificateInfo::issuer_dn)
        .def_readonly("common_name", &TlsCertificateInfo::common_name)
        .def_readonly("valid_from", &TlsCertificateInfo::valid_from)
        .def_readonly("valid_until", &TlsCertificateInfo::valid_until)
        .def_readonly("is_expired", &TlsCertificateInfo::is_expired)
        .def_readonly("serial_number", &TlsCertificateInfo::serial_number)
        .def_readonly("sha256_fingerprint", &TlsCertificateInfo::sha256_fingerprint)
        .def_readonly("public_key_type", &TlsCertificateInfo::public_key_type)
        .def_readonly("public_key_bits", &TlsCertificateInfo::public_key_bits)
        .def_property_readonly("sans", [](const TlsCertificateInfo& info) { return info.sans; })
        .def_readonly("pem_string", &TlsCertificateInfo::pem_string);

    py::class_<TlsVerificationResult>(m, "TlsVerificationResult")
        .def_readonly("trusted_by_system", &TlsVerificationResult::trusted_by_system)
        .def_readonly("error_depth", &TlsVerificationResult::error_depth)
        .def_readonly("openssl_error_code", &TlsVerificationResult::openssl_error_code)
        .def_readonly("error_message", &TlsVerificationResult::error_message)
        // The certificates stay inside the result and keep it alive.
        .def_property_readonly("chain", [](py::object self) {
            const auto& result = self.cast<const TlsVerificationResult&>();
            // A new list is built on every read, but its entries refer to the same stored
            // certificates; an empty chain gives an empty list.
            py::list chain;
            for (const auto& certificate : result.chain) {
                // reference_internal with self as parent makes each certificate view keep the
                // verification result alive, so a certificate stays valid after the result
                // variable is dropped.
                chain.append(py::cast(certificate, py::return_value_policy::reference_internal, self));
            }
            return chain;
        });

    // Every argument defaults to empty, so TlsConfiguration() builds an empty configuration. The
    // fields are def_readwrite, but reading a list field yields a converted copy, so appending to
    // it in place leaves the configuration unchanged; assign a whole list instead.
    py::class_<TlsConfiguration>(m, "TlsConfiguration")
        .def(py::init([](std::vector<std::string> trusted_ca_files,
                         std::vector<std::string> trusted_ca_certificates,
                         std::vector<std::string> trusted_cert_fingerprints,
                         std::string certificate_hostname) {
                 // Aggregate order is CA files, CA certificates, fingerprints, hostname, and it
                 // must match TlsConfiguration's member order.
                 return TlsConfiguration{std::move(trusted_ca_files), std::move(trusted_ca_certificates),
                                         std::move(trusted_cert_fingerprints),
                                         std::move(certificate_hostname)};
             }),
             py::arg("trusted_ca_files") = std::vector<std::string>{},
             py::arg("trusted_ca_certificates") = std::vector<std::string>{},
             py::arg("trusted_cert_fingerprints") = std::vector<std::string>{},
             py::arg("certificate_hostname") = std::string{}, R"(
    Bundles all TLS trust and validation parameters for a connection.

    Pass an instance to :meth:`varnel_link.VarnelLink.ssl_set_tls_configuration` before connecting
    with the :attr:`varnel_link.VarnelLinkConnectionFlags.USE_SSL` flag.

    :param trusted_ca_files: Paths to trusted CA certificates in PEM format, loaded from disk.
    :param trusted_ca_certificates: Trusted CA certificates supplied directly in memory as PEM-encoded strings. Each entry may contain a bundle of multiple concatenated PEM certificates.
    :param trusted_cert_fingerprints: SHA-256 fingerprint allow-list, upper-case hex pairs separated by colons (e.g. ``"AB:CD:..."``). A leaf certificate whose fingerprint matches is trusted unconditionally, overriding chain and hostname validation.
    :param certificate_hostname: Hostname the server certificate is validated against, overriding the host used to connect. Only takes effect when the :attr:`varnel_link.VarnelLinkConnectionFlags.SSL_VERIFY_CUSTOM_HOSTNAME` flag is set.
    )")
        .def_readwrite("trusted_ca_files", &TlsConfiguration::trusted_ca_files)
        .def_readwrite("trusted_ca_certificates", &TlsConfiguration::trusted_ca_certificates)
        .def_readwrite("trusted_cert_fingerprints", &TlsConfiguration::trusted_cert_fingerprints)
        .def_readwrite("certificate_hostname", &TlsConfiguration::certificate_hostname);
}

} // namespace

// Registers the workstation records, then Resource, then the TLS records. TlsCertificateInfo is
// registered before TlsVerificationResult, whose chain getter casts certificates to that type.
void register_link_records(py::module_& m) {
    registerWorkstationRecords(m);
    registerResource(m);
    registerTlsRecords(m);
}
