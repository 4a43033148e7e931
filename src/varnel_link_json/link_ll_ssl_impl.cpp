/*
 * Builds the TLS client side of a transport session and judges the server's certificate chain. The
 * constructor makes a client context that refuses protocols older than TLS 1.2 and, unless told
 * not to, loads the system CA store; setTlsConfiguration adds CA files and in-memory PEM
 * certificates on top. For each handshake, beginPeerVerification clears the per-handshake state,
 * OpenSSL then calls verifyCallback once per certificate, and peerAccepted gives the verdict.
 * verifyCallback records only the first failure, checks the hostname at the server certificate,
 * lets a pinned SHA-256 fingerprint override any failure, and publishes the chain details as the
 * last verification result.
 */
#include "varnel_link_json/link_ll_ssl_impl.h"

#include <ctime>
#include <iostream>

#include <boost/asio/ssl.hpp>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "varnel_link_json/varnellinkconnectionflags.h"

namespace ssl = boost::asio::ssl;

namespace {

constexpr int kHostnameMismatchCode = X509_V_ERR_APPLICATION_VERIFICATION; // 50
constexpr unsigned long kRfc2253Flags = XN_FLAG_RFC2253;                   // 0x01110317

// Diagnostics only go to stderr: none of the failures reported here stops the context from being
// built or used.
void printSslLine(const std::string& line) {
    std::cerr << line << std::endl; // endl flushes
}

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Copies what the memory BIO holds and then empties it, so extractCertDetails can print the
// subject, the issuer and the PEM through one BIO. A length of zero or less gives an empty string.
std::string drainBio(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text = length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
    (void)BIO_reset(bio);
    return text;
}

// Reads the time as UTC through std::tm and timegm, so it keeps whole seconds only. A null or
// unparsable time gives the default time point, the epoch.
std::chrono::sys_time<std::chrono::nanoseconds> toTimePoint(const ASN1_TIME* time) {
    std::tm tm{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &tm) != 1)
        return {};
    const auto seconds = static_cast<std::int64_t>(::timegm(&tm));
    return std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::seconds(seconds));
}

// Maps OpenSSL base key ids to display names; any other id becomes "Unknown (<id>)".
std::string keyTypeName(int baseId) {
    switch (baseId) {
    case EVP_PKEY_RSA:
        return "RSA";
    case EVP_PKEY_DSA:
        return "DSA";
    case EVP_PKEY_DH:
        return "DH";
    case EVP_PKEY_EC:
        return "EC";
    case EVP_PKEY_X25519:
        return "X25519";
    case EVP_PKEY_X448:
        return "X448";
    case EVP_PKEY_ED25519:
        return "Ed25519";
    case EVP_PKEY_ED448:
        return "Ed448";
    default:
        return "Unknown (" + std::to_string(baseId) + ")";
    }
}

} // namespace

LinkLlSslImpl::LinkLlSslImpl(const std::uint32_t& flags)
    : context_(std::make_unique<ssl::context>(ssl::context::tls_client)), flags_(flags) {
    boost::system::error_code ec;
    context_->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                              ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1,
                          ec);
    if (ec)
        printSslLine("SSL: could not set minimum TLS version: " + ec.what());
    // The system CA store is loaded unless SSL_DO_NOT_USE_SYSTEM_CAS is set; without it, only CAs
    // from setTlsConfiguration can anchor a chain.
    if ((flags_ & VarnelLinkConnectionFlags::SSL_DO_NOT_USE_SYSTEM_CAS) == 0) {
        ec.clear();
        context_->set_default_verify_paths(ec);
        if (ec)
            printSslLine("SSL: ctx_set_default_verify_paths failed: " + ec.what());
    }
}

LinkLlSslImpl::~LinkLlSslImpl() = default;

ssl::context& LinkLlSslImpl::context() {
    return *context_;
}

// The configuration is kept for the later hostname and pin checks. Its CAs are added to whatever
// the context already trusts, so a second call adds more and removes none. A file or PEM that
// fails is logged and skipped, and the rest still load.
void LinkLlSslImpl::setTlsConfiguration(const TlsConfiguration& configuration) {
    configuration_ = configuration;
    for (const auto& path : configuration_.trusted_ca_files) {
        boost::system::error_code ec;
        context_->load_verify_file(path, ec);
        if (ec)
            printSslLine("SSL: could not load custom CA file '" + path + "': " + ec.what());
    }
    for (const auto& pem : configuration_.trusted_ca_certificates) {
        boost::system::error_code ec;
        context_->add_certificate_authority(boost::asio::buffer(pem), ec);
        if (ec)
            printSslLine("SSL: could not load in-memory CA certificate: " + ec.what());
    }
}

const TlsVerificationResult& LinkLlSslImpl::getLastVerifictionResult() const {
    return lastResult_;
}

// Must run before each handshake, so that a failure, a pin or a result from an earlier attempt
// does not carry over.
void LinkLlSslImpl::beginPeerVerification() {
    failureRecorded_ = false;
    failureDepth_ = 0;
    failureCode_ = 0;
    failureText_.clear();
    leafDecided_ = false;
    leafPinned_ = false;
    // A new handshake has verified nothing yet.
    lastResult_ = TlsVerificationResult{};
}

// Accepted only once the callback has reached the server certificate, and then only if it is
// pinned or nothing failed. Example: an unknown root with a pinned server certificate is accepted,
// while a handshake that stopped before depth 0 is refused.
bool LinkLlSslImpl::peerAccepted() const {
    return leafDecided_ && (leafPinned_ || !failureRecorded_);
}

// With SSL_VERIFY_CUSTOM_HOSTNAME set, the configured name is checked instead of the connection
// host; an empty configured name is logged and the host is used.
std::string LinkLlSslImpl::resolveVerificationHostname(const std::string& connectionHost) const {
    if ((flags_ & VarnelLinkConnectionFlags::SSL_VERIFY_CUSTOM_HOSTNAME) != 0) {
        if (!configuration_.certificate_hostname.empty())
            return configuration_.certificate_hostname;
        printSslLine(
            "SSL: SSL_VERIFY_CUSTOM_HOSTNAME is set but certificate_hostname is empty; falling back to the "
            "connection host '" +
            connectionHost + "'");
    }
    return connectionHost;
}

bool LinkLlSslImpl::verifyCallback(bool preverified, ssl::verify_context& ctx,
                                   const std::string& connectionHost) {
    X509_STORE_CTX* store = ctx.native_handle();
    const int depth = X509_STORE_CTX_get_error_depth(store);
    const int code = X509_STORE_CTX_get_error(store);

    // Only the first failure of a handshake is kept, so later errors never replace its depth, code
    // or text.
    const bool firstFailure = !preverified && !failureRecorded_;
    if (firstFailure) {
        failureRecorded_ = true;
        failureDepth_ = depth;
        failureCode_ = code;
        failureText_ = X509_verify_cert_error_string(code);
    }

    // Certificates above the server certificate pass while it is undecided. Refusing one here
    // would end the handshake before a pin could override the failure.
    if (depth > 0) {
        if (!leafDecided_)
            return true; // the server certificate decides, and it comes last
        // A failure reported after the server certificate was accepted still counts.
        if (preverified || leafPinned_)
            return true;
        // The result was already published at depth 0, so a first failure arriving later patches
        // it in place and keeps the chain gathered then.
        if (firstFailure) {
            lastResult_.trusted_by_system = false;
            lastResult_.error_depth = failureDepth_;
            lastResult_.openssl_error_code = failureCode_;
            lastResult_.error_message = failureText_;
        }
        return false;
    }

    // The check is run with preverified forced to true, so only the name is judged. A mismatch is
    // recorded only when nothing failed earlier, so an earlier chain error keeps its code.
    if ((flags_ & VarnelLinkConnectionFlags::SKIP_SSL_HOSTNAME_MATCHING) == 0) {
        const std::string name = resolveVerificationHostname(connectionHost);
        if (!ssl::host_name_verification(name)(true, ctx) && !failureRecorded_) {
            failureRecorded_ = true;
            failureDepth_ = 0;
            failureCode_ = kHostnameMismatchCode;
            failureText_ = "Hostname mismatch (Certificate does not match '" + name + "')";
        }
    }

    // OpenSSL's order is kept; front() is treated as the server certificate.
    std::vector<TlsCertificateInfo> chain;
    if (STACK_OF(X509)* certificates = X509_STORE_CTX_get0_chain(store)) {
        for (int i = 0; i < sk_X509_num(certificates); ++i) {
            chain.push_back(extractCertDetails(sk_X509_value(certificates, i)));
        }
    }

    leafDecided_ = true;
    // Pins must match the exact text of computeCertFingerprint (uppercase hex, colon-separated); a
    // pin in any other form never matches.
    if (!chain.empty() && !configuration_.trusted_cert_fingerprints.empty()) {
        for (const auto& pinned : configuration_.trusted_cert_fingerprints) {
            if (pinned == chain.front().sha256_fingerprint) {
                leafPinned_ = true;
                break;
            }
        }
    }
    // A pin clears any recorded failure, a hostname mismatch included, so publishResult reports
    // the chain as trusted.
    if (leafPinned_) {
        failureRecorded_ = false;
        failureCode_ = 0;
        failureText_ = "Trusted via Fingerprint Allow-list";
    }
    publishResult(std::move(chain));
    // False makes OpenSSL stop the handshake.
    return !failureRecorded_;
}

void LinkLlSslImpl::publishResult(std::vector<TlsCertificateInfo> chain) {
    TlsVerificationResult result;
    result.chain = std::move(chain);
    if (failureRecorded_) {
        result.trusted_by_system = false;
        result.error_depth = failureDepth_;
        result.openssl_error_code = failureCode_;
        result.error_message = failureText_;
    } else {
        result.trusted_by_system = true;
    }
    lastResult_ = std::move(result);
}

// Example: digest bytes 0xAB, 0x01 give "AB:01". A SHA-256 digest is 32 bytes, which gives 95
// characters. A null certificate or a failed digest gives an empty string.
std::string LinkLlSslImpl::computeCertFingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 3);
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0)
            text.push_back(':');
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0F]);
    }
    return text;
}

// Each field is filled on its own, so a part OpenSSL cannot provide stays default while the rest
// are still set.
TlsCertificateInfo LinkLlSslImpl::extractCertDetails(X509* certificate) {
    TlsCertificateInfo info;
    if (certificate == nullptr)
        return info;

    BioPtr bio(BIO_new(BIO_s_mem()));
    if (bio) {
        X509_NAME_print_ex(bio.get(), X509_get_subject_name(certificate), 0, kRfc2253Flags);
        info.subject_dn = drainBio(bio.get());
        X509_NAME_print_ex(bio.get(), X509_get_issuer_name(certificate), 0, kRfc2253Flags);
        info.issuer_dn = drainBio(bio.get());
    }

    X509_NAME* subject = X509_get_subject_name(certificate);
    // Only the first common name is taken, and its bytes are copied as they are, without
    // converting the character set.
    const int cnIndex = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (cnIndex >= 0) {
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, cnIndex));
        if (value != nullptr) {
            info.common_name.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                    static_cast<std::size_t>(ASN1_STRING_length(value)));
        }
    }

    info.valid_from = toTimePoint(X509_get0_notBefore(certificate));
    info.valid_until = toTimePoint(X509_get0_notAfter(certificate));
    // Only the end of validity is compared with the current time; a certificate that is not yet
    // valid is not flagged.
    info.is_expired = X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0;
    info.sha256_fingerprint = computeCertFingerprint(certificate);

    if (BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(certificate), nullptr)) {
        if (char* hexText = BN_bn2hex(serial)) {
            info.serial_number = hexText;
            OPENSSL_free(hexText);
        }
        BN_free(serial);
    }

    // The key is borrowed from the certificate (get0), so it is not freed here.
    if (EVP_PKEY* key = X509_get0_pubkey(certificate)) {
        info.public_key_bits = EVP_PKEY_get_bits(key);
        info.public_key_type = keyTypeName(EVP_PKEY_get_base_id(key));
    }

    // The PEM reuses the BIO that drainBio emptied after the issuer.
    if (bio && PEM_write_bio_X509(bio.get(), certificate) == 1)
        info.pem_string = drainBio(bio.get());

    // The decoded extension belongs to this function and is freed below. Only DNS names are
    // collected; IP, email and other entries are skipped.
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (names != nullptr) {
        for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
            const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
            if (name->type != GEN_DNS)
                continue;
            const ASN1_IA5STRING* dns = name->d.dNSName;
            info.sans.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                   static_cast<std::size_t>(ASN1_STRING_length(dns)));
        }
        GENERAL_NAMES_free(names);
    }
    return info;
}
