// TLS half of a TLS transport session: trust settings, the certificate decision and the outcome of the
// last verification. The records and the abstract interface are plain types that the session and the
// facade may include anywhere; Asio and OpenSSL appear only as forward declarations here.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio::ssl {
class context;
class verify_context;
} // namespace boost::asio::ssl
typedef struct x509_st X509;

struct TlsConfiguration {
    std::vector<std::string> trusted_ca_files;
    std::vector<std::string> trusted_ca_certificates;
    // Leaf fingerprints as computeCertFingerprint writes them (upper-case hex pairs joined by ':').
    std::vector<std::string> trusted_cert_fingerprints;
    // Checked instead of the connection host while SSL_VERIFY_CUSTOM_HOSTNAME is set.
    std::string certificate_hostname;
};

struct TlsCertificateInfo {
    std::string subject_dn;
    std::string issuer_dn;
    std::string common_name;
    std::chrono::sys_time<std::chrono::nanoseconds> valid_from{};
    std::chrono::sys_time<std::chrono::nanoseconds> valid_until{};
    bool is_expired = false;
    std::string serial_number;
    std::string sha256_fingerprint;
    std::string public_key_type;
    std::int32_t public_key_bits = 0;
    std::vector<std::string> sans;
    std::string pem_string;
};

struct TlsVerificationResult {
    // False until a verification has actually accepted a certificate: nothing verified is not trusted.
    bool trusted_by_system = false;
    std::int32_t error_depth = 0;
    std::int32_t openssl_error_code = 0;
    std::string error_message;
    // Server certificate first, topmost certificate last.
    std::vector<TlsCertificateInfo> chain;
};

class AbstractLinkLlSslImpl {
public:
    virtual ~AbstractLinkLlSslImpl() = default;
    virtual void setTlsConfiguration(const TlsConfiguration& configuration) = 0;
    virtual const TlsVerificationResult& getLastVerifictionResult() const = 0;
};

class LinkLlSslImpl : public AbstractLinkLlSslImpl {
public:
    // The flags word belongs to the owning transport session and must outlive this object.
    explicit LinkLlSslImpl(const std::uint32_t& flags);
    ~LinkLlSslImpl() override;
    LinkLlSslImpl(const LinkLlSslImpl&) = delete;
    LinkLlSslImpl& operator=(const LinkLlSslImpl&) = delete;

    void setTlsConfiguration(const TlsConfiguration& configuration) override;
    const TlsVerificationResult& getLastVerifictionResult() const override;

    // The context the transport builds its TLS stream on.
    boost::asio::ssl::context& context();

    // Starts a handshake: forgets the failure of any earlier one.
    void beginPeerVerification();
    std::string resolveVerificationHostname(const std::string& connectionHost) const;
    bool verifyCallback(bool preverified, boost::asio::ssl::verify_context& ctx,
                        const std::string& connectionHost);

    // After a handshake that completed: true only when the server certificate was decided and either
    // nothing failed or the pin accepted it. The transport refuses the connection otherwise.
    bool peerAccepted() const;

    static std::string computeCertFingerprint(X509* certificate);
    static TlsCertificateInfo extractCertDetails(X509* certificate);

private:
    void publishResult(std::vector<TlsCertificateInfo> chain);

    std::unique_ptr<boost::asio::ssl::context> context_;
    const std::uint32_t& flags_;
    TlsConfiguration configuration_;
    bool failureRecorded_ = false;
    std::int32_t failureDepth_ = 0;
    std::int32_t failureCode_ = 0;
    std::string failureText_;
    TlsVerificationResult lastResult_;
    // Set once the server certificate has been decided in the current handshake; a failure the
    // library reports after that still refuses the handshake unless the pin accepted the leaf.
    bool leafDecided_ = false;
    bool leafPinned_ = false;
};
