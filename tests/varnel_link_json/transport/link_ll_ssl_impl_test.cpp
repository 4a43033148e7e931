/*
 * Tests the transport's TLS layer in two ways: end to end against a local workstation double, and
 * by calling its verification callback directly. Each network case picks a TlsConfiguration and
 * flags, runs one connect through attempt, and then checks three things: the session status, the
 * TlsVerificationResult that the SSL object still holds after disconnect, and what was written to
 * stderr. All certificates come from one TestPki, built on first use and shared by every test. The
 * callback tests use VerifySequence, and each simulated handshake begins with
 * beginPeerVerification so that no earlier verdict carries over.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <boost/asio/ssl/verify_context.hpp>

#include "support/testpki.h"
#include "transport_fixture.h"
#include "varnel_link_json/link_ll_ssl_impl.h"

using Status = VarnelLinkServiceStatusEnum;
using Flags = VarnelLinkConnectionFlags;

namespace {

// A function-local static is built once, on the first call, and then reused by every test in the
// process. Certificate generation therefore happens at most once per run.
const TestPki& pki() {
    static const TestPki instance;
    return instance;
}

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};

// Parses the first PEM certificate from a read-only memory BIO. If parsing fails, the returned
// pointer holds null. The BIO is freed at once because the parsed X509 does not refer back to it.
std::unique_ptr<X509, X509Deleter> readCert(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return std::unique_ptr<X509, X509Deleter>(cert);
}

// Uses the library's own fingerprint function, so a pin built here has exactly the text form the
// implementation compares against.
std::string fingerprintOf(const PkiCredential& credential) {
    return LinkLlSslImpl::computeCertFingerprint(readCert(credential.certPem).get());
}

// Status is what connect returned, result is the SSL object's last verification record, and
// diagnostics is everything written to stderr during the attempt.
struct Outcome {
    Status status;
    TlsVerificationResult result;
    std::string diagnostics;
};

// One TLS attempt against a double that presents `credential`.
Outcome attempt(const PkiCredential& credential, std::uint32_t flags, const TlsConfiguration& config,
                const std::string& host = "127.0.0.1") {
    // The first option turns TLS on; the double serves the credential's full chain and key.
    WorkstationDouble server(WorkstationDoubleOptions{true, credential.chainPem, credential.keyPem});
    server.start();
    // USE_SSL is always added, so callers pass only the verification flags they want to test.
    SessionHandle session(host, server.port(), flags | Flags::USE_SSL);
    session->getSsl()->setTlsConfiguration(config);
    // Capture starts before connect so that warnings from configuration and from the handshake
    // both land in diagnostics.
    testing::internal::CaptureStderr();
    const Status status = session->connect();
    // The handshake line follows the result; the joined thread has written it.
    session->disconnect();
    const auto diagnostics = testing::internal::GetCapturedStderr();
    // The result is read after disconnect, which relies on the SSL object keeping the last
    // verification result past the end of the connection.
    return {status, session->getSsl()->getLastVerifictionResult(), diagnostics};
}

// Trusts only the test root, loaded from its file; the callers add SSL_DO_NOT_USE_SYSTEM_CAS so
// nothing else counts.
TlsConfiguration trustingRoot() {
    TlsConfiguration config;
    config.trusted_ca_files = {pki().rootCa.certFile};
    return config;
}

} // namespace

TEST(TlsVerificationTest, TrustSourcesAcceptOrRefuseTheServer) {
    FastTransportTuning tuning;
    // With system CAs off, acceptance depends only on the case's configuration.
    const std::uint32_t noSystem = Flags::SSL_DO_NOT_USE_SYSTEM_CAS;
    TlsConfiguration inMemory;
    inMemory.trusted_ca_certificates = {pki().rootCa.certPem};
    TlsConfiguration pinned;
    // The untrusted leaf has no configured issuer, so a pin is its only way to be accepted.
    pinned.trusted_cert_fingerprints = {fingerprintOf(pki().untrustedLeaf)};
    // The lower-case and colon-free variants are expected to fail, which shows that pins are
    // compared as exact text in the fingerprint's upper-case, colon-separated form.
    TlsConfiguration pinnedLower = pinned;
    for (auto& c : pinnedLower.trusted_cert_fingerprints[0])
        c = static_cast<char>(std::tolower(c));
    TlsConfiguration pinnedNoColons = pinned;
    std::erase(pinnedNoColons.trusted_cert_fingerprints[0], ':');

    // depth and code are the expected error_depth and openssl_error_code. chainLength counts the
    // certificates recorded in the result, leaf first: 1 when the issuer is unknown, 2 for leaf
    // and root, and 3 when the server also sends an intermediate.
    struct Case {
        const char* name;
        const PkiCredential& credential;
        TlsConfiguration config;
        Status status;
        int depth;
        int code;
        std::size_t chainLength;
    };
    const std::vector<Case> cases{
        {"CA file", pki().leaf, trustingRoot(), Status::SERVICE_RUNNING, 0, 0, 2},
        {"CA in memory", pki().leaf, inMemory, Status::SERVICE_RUNNING, 0, 0, 2},
        {"intermediate sent by server", pki().chainLeaf, trustingRoot(), Status::SERVICE_RUNNING, 0, 0, 3},
        {"unknown issuer", pki().untrustedLeaf, trustingRoot(), Status::SERVICE_TLS_HANDSHAKE_FAILED, 0,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 1},
        {"pinned leaf", pki().untrustedLeaf, pinned, Status::SERVICE_RUNNING, 0, 0, 1},
        {"pin in lower case", pki().untrustedLeaf, pinnedLower, Status::SERVICE_TLS_HANDSHAKE_FAILED, 0,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 1},
        {"pin without colons", pki().untrustedLeaf, pinnedNoColons, Status::SERVICE_TLS_HANDSHAKE_FAILED, 0,
         X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 1},
        {"expired leaf", pki().expiredLeaf, trustingRoot(), Status::SERVICE_TLS_HANDSHAKE_FAILED, 0,
         X509_V_ERR_CERT_HAS_EXPIRED, 2},
        {"expired intermediate", pki().leafUnderExpiredIntermediate, trustingRoot(),
         Status::SERVICE_TLS_HANDSHAKE_FAILED, 1, X509_V_ERR_CERT_HAS_EXPIRED, 3},
        // The first error is kept: self-signed, not the wrong name it also carries.
        {"self-signed with wrong name", pki().selfSignedLeaf, trustingRoot(),
         Status::SERVICE_TLS_HANDSHAKE_FAILED, 0, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 1},
        {"wrong name", pki().wrongNameLeaf, trustingRoot(), Status::SERVICE_TLS_HANDSHAKE_FAILED, 0,
         X509_V_ERR_APPLICATION_VERIFICATION, 2},
    };
    // SCOPED_TRACE adds the case name to every failure reported inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = attempt(c.credential, noSystem, c.config);
        EXPECT_EQ(outcome.status, c.status);
        const auto& result = outcome.result;
        // trusted_by_system is expected to be true exactly for the accepted cases, including the
        // pinned leaf that no CA vouches for.
        EXPECT_EQ(result.trusted_by_system, c.status == Status::SERVICE_RUNNING);
        EXPECT_EQ(result.error_depth, c.depth);
        EXPECT_EQ(result.openssl_error_code, c.code);
        // ASSERT stops this iteration before front() could be called on an empty chain.
        ASSERT_EQ(result.chain.size(), c.chainLength);
        EXPECT_EQ(result.chain.front().pem_string, c.credential.certPem);
        if (c.status == Status::SERVICE_RUNNING) {
            EXPECT_TRUE(result.error_message.empty());
        } else {
            EXPECT_NE(outcome.diagnostics.find("SSL/TLS handshake failed: "), std::string::npos);
            // A hostname failure carries the library's own mismatch text rather than OpenSSL's
            // string for this code; the host name test checks that text.
            if (c.code != X509_V_ERR_APPLICATION_VERIFICATION) {
                EXPECT_EQ(result.error_message, X509_verify_cert_error_string(c.code));
            }
        }
    }
}

TEST(TlsVerificationTest, HostNameChecksFollowTheFlags) {
    FastTransportTuning tuning;
    const std::uint32_t noSystem = Flags::SSL_DO_NOT_USE_SYSTEM_CAS;
    // Builds the root-trusting configuration with certificate_hostname set to the given name.
    auto custom = [](std::string name) {
        auto config = trustingRoot();
        config.certificate_hostname = std::move(name);
        return config;
    };
    struct Case {
        const char* name;
        const PkiCredential& credential;
        std::uint32_t flags;
        TlsConfiguration config;
        std::string host;
        Status status;
        std::string message;
    };
    // The last three cases show that a custom name replaces the host in matching, is ignored by
    // matching when SKIP_SSL_HOSTNAME_MATCHING is also set, and falls back to the connection host
    // when certificate_hostname is empty.
    const std::vector<Case> cases{
        {"IP address matched against IP entries", pki().leaf, noSystem, trustingRoot(), "127.0.0.1",
         Status::SERVICE_RUNNING, ""},
        {"DNS name", pki().leaf, noSystem, trustingRoot(), "localhost", Status::SERVICE_RUNNING, ""},
        {"mismatch names the checked address", pki().wrongNameLeaf, noSystem, trustingRoot(), "127.0.0.1",
         Status::SERVICE_TLS_HANDSHAKE_FAILED, "Hostname mismatch (Certificate does not match '127.0.0.1')"},
        {"matching skipped", pki().wrongNameLeaf, noSystem | Flags::SKIP_SSL_HOSTNAME_MATCHING,
         trustingRoot(), "127.0.0.1", Status::SERVICE_RUNNING, ""},
        {"custom name accepted", pki().wrongNameLeaf, noSystem | Flags::SSL_VERIFY_CUSTOM_HOSTNAME,
         custom("other.invalid"), "127.0.0.1", Status::SERVICE_RUNNING, ""},
        {"custom name checked instead of host", pki().leaf, noSystem | Flags::SSL_VERIFY_CUSTOM_HOSTNAME,
         custom("other.invalid"), "127.0.0.1", Status::SERVICE_TLS_HANDSHAKE_FAILED,
         "Hostname mismatch (Certificate does not match 'other.invalid')"},
        {"custom name only sent when matching is skipped", pki().leaf,
         noSystem | Flags::SSL_VERIFY_CUSTOM_HOSTNAME | Flags::SKIP_SSL_HOSTNAME_MATCHING,
         custom("other.invalid"), "127.0.0.1", Status::SERVICE_RUNNING, ""},
        {"custom flag without a name falls back to the host", pki().leaf,
         noSystem | Flags::SSL_VERIFY_CUSTOM_HOSTNAME, trustingRoot(), "127.0.0.1", Status::SERVICE_RUNNING,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = attempt(c.credential, c.flags, c.config, c.host);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.result.error_message, c.message);
        if (c.status != Status::SERVICE_RUNNING) {
            // A name mismatch is reported against the server certificate, at depth 0, with the
            // application-verification code.
            EXPECT_EQ(outcome.result.openssl_error_code, X509_V_ERR_APPLICATION_VERIFICATION);
            EXPECT_EQ(outcome.result.error_depth, 0);
        }
        const bool warned = outcome.diagnostics.find(
                                "SSL: SSL_VERIFY_CUSTOM_HOSTNAME is set but certificate_hostname is empty; "
                                "falling back to the connection host '127.0.0.1'") != std::string::npos;
        EXPECT_EQ(warned, (c.flags & Flags::SSL_VERIFY_CUSTOM_HOSTNAME) != 0 &&
                              c.config.certificate_hostname.empty());
    }
}

TEST(TlsVerificationTest, NothingVerifiedIsNotTrusted) {
    FastTransportTuning tuning;
    {
        std::uint32_t flags = Flags::USE_SSL;
        // A freshly constructed object, before any handshake, must report nothing trusted and an
        // empty chain.
        LinkLlSslImpl fresh(flags);
        const auto& result = fresh.getLastVerifictionResult();
        EXPECT_FALSE(result.trusted_by_system);
        EXPECT_EQ(result.error_depth, 0);
        EXPECT_EQ(result.openssl_error_code, 0);
        EXPECT_TRUE(result.error_message.empty());
        EXPECT_TRUE(result.chain.empty());
    }
    // Validation skipped: any certificate is accepted, and the result says nothing was verified.
    const auto skipped = attempt(pki().untrustedLeaf, Flags::SKIP_SSL_CERT_VALIDATION, {});
    // The config is empty and the system CAs are not disabled, yet the untrusted leaf still
    // connects. The chain stays empty because no certificate was examined.
    EXPECT_EQ(skipped.status, Status::SERVICE_RUNNING);
    EXPECT_FALSE(skipped.result.trusted_by_system);
    EXPECT_TRUE(skipped.result.chain.empty());
}

TEST(TlsVerificationTest, SystemCasAreUsedUnlessTheFlagSaysNot) {
    FastTransportTuning tuning;
    // The system store is whatever SSL_CERT_FILE names; point it at the test root for this test only.
    const char* previous = std::getenv("SSL_CERT_FILE");
    const std::string saved = previous ? previous : "";
    ::setenv("SSL_CERT_FILE", pki().rootCa.certFile.c_str(), 1);
    // Flags::NONE with an empty configuration leaves the system store, here the test root, as the
    // only trust source.
    const auto withSystem = attempt(pki().leaf, Flags::NONE, {});
    const auto withoutSystem = attempt(pki().leaf, Flags::SSL_DO_NOT_USE_SYSTEM_CAS, {});
    // The environment is restored before any check runs, so later tests see the original value
    // whatever the outcome.
    if (previous) {
        ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
    } else {
        ::unsetenv("SSL_CERT_FILE");
    }
    // Success through the system store also sets trusted_by_system.
    EXPECT_EQ(withSystem.status, Status::SERVICE_RUNNING);
    EXPECT_TRUE(withSystem.result.trusted_by_system);
    EXPECT_EQ(withoutSystem.status, Status::SERVICE_TLS_HANDSHAKE_FAILED);
    EXPECT_EQ(withoutSystem.result.openssl_error_code, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST(TlsVerificationTest, ConfigurationLoadsEveryReadableCaAndReportsTheRest) {
    FastTransportTuning tuning;
    TlsConfiguration config;
    // A missing file and an unparsable text are each reported on stderr, but loading continues
    // with the remaining entries.
    config.trusted_ca_files = {pki().directory() + "/missing.pem", pki().otherCa.certFile};
    // One text holding three certificates adds all three.
    config.trusted_ca_certificates = {"not a certificate", pki().intermediateCa.certPem +
                                                               pki().rootCa.certPem + pki().otherCa.certPem};
    std::uint32_t flags = Flags::USE_SSL | Flags::SSL_DO_NOT_USE_SYSTEM_CAS;
    // A standalone SSL object is enough here because setTlsConfiguration reports load failures
    // when it is called, with no connection involved.
    LinkLlSslImpl ssl(flags);
    testing::internal::CaptureStderr();
    ssl.setTlsConfiguration(config);
    const std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        diagnostics.find("SSL: could not load custom CA file '" + pki().directory() + "/missing.pem': "),
        std::string::npos);
    EXPECT_NE(diagnostics.find("SSL: could not load in-memory CA certificate: "), std::string::npos);

    // The same configuration through a session: both the root chain and the unrelated CA are trusted.
    EXPECT_EQ(attempt(pki().chainLeaf, Flags::SSL_DO_NOT_USE_SYSTEM_CAS, config).status,
              Status::SERVICE_RUNNING);
    // The untrusted leaf is refused when only the root is trusted, so its acceptance here comes
    // from otherCa, which this configuration adds.
    EXPECT_EQ(attempt(pki().untrustedLeaf, Flags::SSL_DO_NOT_USE_SYSTEM_CAS, config).status,
              Status::SERVICE_RUNNING);
}

// Reads a certificate directly without any network, so no transport tuning is needed.
TEST(TlsVerificationTest, CertificateDetails) {
    const auto cert = readCert(pki().leaf.certPem);
    const TlsCertificateInfo info = LinkLlSslImpl::extractCertDetails(cert.get());
    // Distinguished names are written most specific first, as comma-joined attribute=value pairs.
    EXPECT_EQ(info.subject_dn, "CN=localhost,O=Workstation Double Test");
    EXPECT_EQ(info.issuer_dn, "CN=Double Test Root CA,O=Workstation Double Test");
    EXPECT_EQ(info.common_name, "localhost");
    // DNS names only; the IP entry is left out.
    EXPECT_EQ(info.sans, (std::vector<std::string>{"localhost", "double.test"}));
    EXPECT_EQ(info.public_key_type, "EC");
    EXPECT_EQ(info.public_key_bits, 256);
    EXPECT_FALSE(info.is_expired);
    EXPECT_EQ(info.pem_string, pki().leaf.certPem);
    // The serial number is upper-case hex with an even number of digits.
    EXPECT_TRUE(std::regex_match(info.serial_number, std::regex("([0-9A-F]{2})+")));
    // The fingerprint is 32 colon-separated upper-case byte pairs, matching the size of a SHA-256
    // digest.
    EXPECT_TRUE(std::regex_match(info.sha256_fingerprint, std::regex("[0-9A-F]{2}(:[0-9A-F]{2}){31}")));
    EXPECT_NE(info.sha256_fingerprint, fingerprintOf(pki().wrongNameLeaf));
    const auto validity =
        std::chrono::duration_cast<std::chrono::seconds>(info.valid_until - info.valid_from);
    // The leaf is expected to be valid for 366 days, with a five-second tolerance.
    EXPECT_NEAR(static_cast<double>(validity.count()), 366.0 * 24 * 3600, 5.0);
    const auto now = std::chrono::system_clock::now();
    EXPECT_LT(info.valid_from, now);
    EXPECT_GT(info.valid_until, now);

    const auto expired = LinkLlSslImpl::extractCertDetails(readCert(pki().expiredLeaf.certPem).get());
    EXPECT_TRUE(expired.is_expired);
}

TEST(TlsSessionTest, HandshakeFaultsEndTheAttemptWithinTheConnectionTimeout) {
    FastTransportTuning tuning;
    // The three faults are a handshake that never finishes, bytes that are not TLS, and a
    // connection closed right after accept. All three must end as a handshake failure.
    for (ConnectionFault fault :
         {ConnectionFault::StallTlsHandshake, ConnectionFault::Garbage, ConnectionFault::DropOnAccept}) {
        WorkstationDouble server(WorkstationDoubleOptions{true, pki().leaf.chainPem, pki().leaf.keyPem});
        server.setConnectionFault(fault);
        server.start();
        SessionHandle session("127.0.0.1", server.port(), Flags::USE_SSL | Flags::SSL_DO_NOT_USE_SYSTEM_CAS);
        session->getSsl()->setTlsConfiguration(trustingRoot());
        // With a 300 ms limit, the 2 s bound below leaves wide slack for scheduling while still
        // catching a wait that never ends.
        session->connectionTimeout = 300ms;
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        // The fault is streamed as an integer so a failure message shows which fault failed.
        EXPECT_EQ(session->connect(), Status::SERVICE_TLS_HANDSHAKE_FAILED) << static_cast<int>(fault);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        (void)testing::internal::GetCapturedStderr();
        // A failed handshake must not leave a trusted verdict behind.
        EXPECT_FALSE(session->getSsl()->getLastVerifictionResult().trusted_by_system);
    }
}

TEST(TlsSessionTest, TlsConnectionCarriesMessagesAndAuthorization) {
    FastTransportTuning tuning;
    WorkstationDouble server(WorkstationDoubleOptions{true, pki().leaf.chainPem, pki().leaf.keyPem});
    // Only the exact expected Authorization value is accepted; anything else gets HTTP 401, which
    // the client reports as SERVICE_UNAUTHORIZED.
    server.setUpgradeHandler([](const RecordedUpgrade& upgrade) {
        return upgrade.header("Authorization") == "Basic dXNlcjpwYXNz" ? UpgradeAnswer::accept()
                                                                       : UpgradeAnswer::reject(401);
    });
    // Larger than a TLS record and than the client's receive room.
    std::string large(300 * 1000 + 7, '\0');
    // Byte i is i*31+3, so any missing, repeated or reordered byte changes the received data.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 31 + 3);
    // Each text gets two replies: an echo, then the large binary payload.
    server.setTextHandler([&large](const DoubleConnectionPtr& conn, std::string text) {
        conn->sendText("echo " + text);
        conn->sendBinary(large);
    });
    server.start();
    {
        // This scoped session uses the wrong password and is disposed of before the successful
        // session is created.
        SessionHandle session("localhost", server.port(), Flags::USE_SSL | Flags::SSL_DO_NOT_USE_SYSTEM_CAS,
                              "user", "wrong");
        session->getSsl()->setTlsConfiguration(trustingRoot());
        EXPECT_EQ(session->connect(), Status::SERVICE_UNAUTHORIZED);
    }
    SessionHandle session("localhost", server.port(), Flags::USE_SSL | Flags::SSL_DO_NOT_USE_SYSTEM_CAS,
                          "user", "pass");
    // The verifier pointer is kept so that, after disconnect, the test can check that the session
    // still hands out the same SSL object.
    AbstractLinkLlSslImpl* const verifier = session->getSsl();
    verifier->setTlsConfiguration(trustingRoot());
    SessionRecorder recorder;
    recorder.attach(*session);
    // The recorder is attached before connect, so every status change is recorded.
    ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING);
    EXPECT_TRUE(session->send("over tls"));
    ASSERT_TRUE(recorder.waitForTexts(1));
    EXPECT_EQ(recorder.snapshot(recorder.texts).front(), "echo over tls");
    ASSERT_TRUE(recorder.waitForBinaries(1));
    EXPECT_TRUE(recorder.snapshot(recorder.binaries).front() == large);
    session->disconnect();
    // 1000 is the WebSocket normal-closure code, showing that disconnect closed the connection
    // cleanly rather than just dropping it.
    ASSERT_TRUE(server.waitForCloseCodes(1, 2s));
    EXPECT_EQ(server.closeCodes(), (std::vector<std::uint16_t>{1000}));
    EXPECT_EQ(session->getSsl(), verifier);
    EXPECT_EQ(recorder.snapshot(recorder.statuses).back(), VarnelLinkConnectionStatusEnum::DISCONNECTED);
}

TEST(TlsSessionTest, ServerNameIsSentForNamesOnly) {
    FastTransportTuning tuning;
    struct Case {
        std::string host;
        std::uint32_t flags;
        std::string certificateHostname;
        std::string expected;
    };
    // With both flags set, certificate_hostname is not used for matching, so it affects only the
    // server name sent in the handshake.
    const std::uint32_t custom = Flags::SSL_VERIFY_CUSTOM_HOSTNAME | Flags::SKIP_SSL_HOSTNAME_MATCHING;
    // An IP literal is never sent as the server name. The last case shows this also holds when the
    // literal comes from certificate_hostname and the host is a DNS name.
    for (const auto& c : {Case{"127.0.0.1", 0, "", ""}, Case{"localhost", 0, "", "localhost"},
                          Case{"127.0.0.1", custom, "double.test", "double.test"},
                          Case{"localhost", custom, "127.0.0.1", ""}}) {
        WorkstationDouble server(WorkstationDoubleOptions{true, pki().leaf.chainPem, pki().leaf.keyPem});
        server.start();
        SessionHandle session(c.host, server.port(),
                              c.flags | Flags::USE_SSL | Flags::SSL_DO_NOT_USE_SYSTEM_CAS);
        auto config = trustingRoot();
        config.certificate_hostname = c.certificateHostname;
        session->getSsl()->setTlsConfiguration(config);
        ASSERT_EQ(session->connect(), Status::SERVICE_RUNNING) << c.host;
        ASSERT_TRUE(server.waitForUpgrades(1, 2s));
        // The double records the name the client presented during the TLS handshake.
        EXPECT_EQ(server.upgrades().front().tlsServerName, c.expected)
            << c.host << " " << c.certificateHostname;
    }
}

namespace {

// Drives verifyCallback the way the TLS library does, one call per certificate or error.
class VerifySequence {
public:
    // The store is empty; trust is simulated by the error values passed to call, not by any CA.
    explicit VerifySequence(const PkiCredential& leafCredential)
        : leaf_(readCert(leafCredential.certPem)), store_(X509_STORE_new()), ctx_(X509_STORE_CTX_new()) {
        X509_STORE_CTX_init(ctx_, store_, leaf_.get(), nullptr);
        STACK_OF(X509)* chain = sk_X509_new_null();
        // set0 hands the stack, with its reference, to the context. This extra reference keeps
        // leaf_ from being freed twice when the context is freed.
        X509_up_ref(leaf_.get());
        sk_X509_push(chain, leaf_.get());
        X509_STORE_CTX_set0_verified_chain(ctx_, chain);
    }
    // The context is freed before the store it was initialised with. leaf_ is released afterwards,
    // because members are destroyed after the destructor body runs.
    ~VerifySequence() {
        X509_STORE_CTX_free(ctx_);
        X509_STORE_free(store_);
    }

    // The current certificate is always the leaf, whatever the depth, so the chain the callback
    // records holds just one entry.
    bool call(LinkLlSslImpl& ssl, int depth, int error) {
        X509_STORE_CTX_set_error_depth(ctx_, depth);
        X509_STORE_CTX_set_error(ctx_, error);
        X509_STORE_CTX_set_current_cert(ctx_, leaf_.get());
        boost::asio::ssl::verify_context context(ctx_);
        // preverified is true only for X509_V_OK, matching how OpenSSL calls the callback. The
        // host is fixed at 127.0.0.1.
        return ssl.verifyCallback(error == X509_V_OK, context, "127.0.0.1");
    }

private:
    std::unique_ptr<X509, X509Deleter> leaf_;
    X509_STORE* store_;
    X509_STORE_CTX* ctx_;
};

} // namespace

TEST(TlsVerifyCallbackTest, AFailureReportedAfterTheServerCertificateStillRefusesUnlessPinned) {
    // This error arrives after depth 0 has already passed, so it tests whether a late error can
    // still reverse acceptance.
    const int late = X509_V_ERR_INVALID_POLICY_EXTENSION;
    for (bool pinned : {false, true}) {
        std::uint32_t flags = Flags::USE_SSL | Flags::SKIP_SSL_HOSTNAME_MATCHING;
        LinkLlSslImpl ssl(flags);
        TlsConfiguration config;
        if (pinned)
            config.trusted_cert_fingerprints = {fingerprintOf(pki().leaf)};
        ssl.setTlsConfiguration(config);
        VerifySequence sequence(pki().leaf);
        // Each simulated handshake starts by resetting the verification state.
        ssl.beginPeerVerification();
        EXPECT_TRUE(sequence.call(ssl, 1, X509_V_OK));
        EXPECT_TRUE(sequence.call(ssl, 0, X509_V_OK));
        EXPECT_TRUE(ssl.getLastVerifictionResult().trusted_by_system);
        // Without a pin the late error refuses the peer and returns false; with the leaf pinned
        // the callback returns true.
        EXPECT_EQ(sequence.call(ssl, 1, late), pinned);
        EXPECT_EQ(ssl.peerAccepted(), pinned);
        const auto& result = ssl.getLastVerifictionResult();
        // When the pin decides, the earlier errors are cleared: code 0 at depth 0 is reported
        // instead of the late error.
        EXPECT_EQ(result.trusted_by_system, pinned);
        EXPECT_EQ(result.openssl_error_code, pinned ? 0 : late);
        EXPECT_EQ(result.error_depth, pinned ? 0 : 1);
    }
}

TEST(TlsVerifyCallbackTest, AChainFailureIsDecidedAtTheServerCertificateAndTheFirstOneIsKept) {
    std::uint32_t flags = Flags::USE_SSL | Flags::SKIP_SSL_HOSTNAME_MATCHING;
    LinkLlSslImpl ssl(flags);
    VerifySequence sequence(pki().leaf);
    ssl.beginPeerVerification();
    EXPECT_FALSE(ssl.peerAccepted());
    // Errors above depth 0 return true so the chain keeps being checked; the refusal is made only
    // at depth 0.
    EXPECT_TRUE(sequence.call(ssl, 2, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY));
    EXPECT_TRUE(sequence.call(ssl, 1, X509_V_ERR_CERT_HAS_EXPIRED));
    // Depth 0 itself passes, but the earlier error decides the outcome, so the callback returns
    // false here.
    EXPECT_FALSE(sequence.call(ssl, 0, X509_V_OK));
    EXPECT_FALSE(ssl.peerAccepted());
    const auto& result = ssl.getLastVerifictionResult();
    EXPECT_FALSE(result.trusted_by_system);
    // The first error, at depth 2, is the one recorded; the later expired-certificate error does
    // not replace it.
    EXPECT_EQ(result.error_depth, 2);
    EXPECT_EQ(result.openssl_error_code, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    ASSERT_EQ(result.chain.size(), 1u);
    // A new handshake starts from nothing verified.
    ssl.beginPeerVerification();
    // After a reset the result is back to nothing trusted, with an empty chain.
    EXPECT_FALSE(ssl.getLastVerifictionResult().trusted_by_system);
    EXPECT_TRUE(ssl.getLastVerifictionResult().chain.empty());
}
