/*
 * Builds a small certificate hierarchy in memory with OpenSSL and writes every credential as PEM
 * files into a new temporary folder. issue creates and signs one certificate; it is self-signed
 * when no issuer is passed. certPem and keyPem turn the OpenSSL objects into text, and store
 * writes the three files and fills a PkiCredential. The constructor must issue each issuer before
 * the certificates it signs, and it sets chainTail on intermediate-signed leaves before store so
 * their chainPem carries the intermediate. The destructor deletes the folder.
 */
#include "support/testpki.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// These deleters let unique_ptr free OpenSSL objects with their own free functions, so the key and
// certificate are released when check throws partway through issue.
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// Every OpenSSL failure becomes a std::runtime_error naming the step, and that error leaves the
// TestPki constructor.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test PKI: ") + what);
}

// The offsets are added to the current time by X509_gmtime_adj. For example, -10 * kDay and -kDay
// give a validity from ten days ago to one day ago, which is already expired.
constexpr long kDay = 24L * 60 * 60;

struct Issued {
    KeyPtr key;
    CertPtr cert;
    // Empty for certificates signed by a root or self-signed. store appends it after the
    // certificate's own PEM.
    std::string chainTail; // issuers below the root, PEM
};

// The defaults describe a non-CA leaf valid from one day ago to a year ahead; the constructor's
// two-member brace initialisers rely on them.
struct CertRequest {
    std::string commonName;
    std::string subjectAltName; // empty: none
    bool ca = false;
    long notBeforeOffset = -kDay;
    long notAfterOffset = 365 * kDay;
};

// X509V3_EXT_conf_nid parses OpenSSL's config text such as "critical,CA:TRUE". X509_add_ext stores
// its own copy in the certificate, so the local extension is freed.
void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    check(X509_add_ext(cert, ext, -1) == 1, "add extension");
    X509_EXTENSION_free(ext);
}

Issued issue(const CertRequest& request, const Issued* issuer) {
    // The static counter is shared by all calls and all TestPki objects, so serials keep rising
    // across certificates, starting at 1001.
    static long serial = 1000;
    Issued out;
    out.key.reset(EVP_EC_gen("P-256"));
    check(out.key != nullptr, "key generation");
    out.cert.reset(X509_new());
    X509* cert = out.cert.get();
    // Version value 2 means X.509 v3, which the extensions below require.
    check(X509_set_version(cert, 2) == 1, "version");
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), request.notBeforeOffset);
    X509_gmtime_adj(X509_getm_notAfter(cert), request.notAfterOffset);
    // The public key must be set before the "hash" subject key identifier is added, because that
    // identifier is computed from it.
    check(X509_set_pubkey(cert, out.key.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Workstation Double Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    // With no issuer, the certificate names itself as issuer and serves as the issuer in ctx,
    // which makes it self-signed.
    X509* issuerCert = issuer ? issuer->cert.get() : cert;
    check(X509_set_issuer_name(cert, X509_get_subject_name(issuerCert)) == 1, "issuer name");

    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuerCert, cert, nullptr, nullptr, 0);
    addExtension(cert, &ctx, NID_basic_constraints, request.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert, &ctx, NID_key_usage,
                 request.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyAgreement");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    // keyid:always reads the issuer's subject key identifier, which every certificate made here
    // carries.
    if (issuer)
        addExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
    if (!request.ca)
        addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    if (!request.subjectAltName.empty())
        addExtension(cert, &ctx, NID_subject_alt_name, request.subjectAltName);

    // Signing comes last because any later change to the certificate would invalidate the
    // signature.
    EVP_PKEY* signer = issuer ? issuer->key.get() : out.key.get();
    check(X509_sign(cert, signer, EVP_sha256()) > 0, "sign");
    return out;
}

// The memory BIO collects the PEM text. BIO_get_mem_data returns a pointer and length without a
// terminator, so the text is copied into the string before BIO_free releases the buffer.
std::string certPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return pem;
}

// The null cipher writes the key unencrypted, so it loads without a passphrase.
std::string keyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return pem;
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    check(static_cast<bool>(file), "write file");
}

// chainPem is the certificate followed by chainTail. The key file is limited to owner read and
// write after it has been written.
PkiCredential store(const std::string& dir, const std::string& name, const Issued& issued) {
    PkiCredential c;
    c.certPem = certPem(issued.cert.get());
    c.keyPem = keyPem(issued.key.get());
    c.chainPem = c.certPem + issued.chainTail;
    c.certFile = dir + "/" + name + ".pem";
    c.chainFile = dir + "/" + name + "-chain.pem";
    c.keyFile = dir + "/" + name + "-key.pem";
    writeFile(c.certFile, c.certPem);
    writeFile(c.chainFile, c.chainPem);
    writeFile(c.keyFile, c.keyPem);
    std::filesystem::permissions(c.keyFile,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return c;
}

} // namespace

// mkdtemp replaces the XXXXXX in place inside pattern's buffer, so pattern then holds the created
// folder's path.
TestPki::TestPki() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-pki-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
    dir_ = pattern;

    const std::string serverNames = "DNS:localhost,DNS:double.test,IP:127.0.0.1";
    const Issued root = issue({"Double Test Root CA", "", true, -kDay, 3650 * kDay}, nullptr);
    const Issued other = issue({"Unrelated Test CA", "", true, -kDay, 3650 * kDay}, nullptr);
    // Two-member initialisers leave ca false and use the default one-year validity.
    const Issued good = issue({"localhost", serverNames}, &root);
    const Issued wrong = issue({"other.invalid", "DNS:other.invalid"}, &root);
    const Issued self = issue({"other.invalid", "DNS:other.invalid"}, nullptr);
    const Issued expired = issue({"localhost", serverNames, false, -10 * kDay, -kDay}, &root);
    const Issued untrusted = issue({"localhost", serverNames}, &other);
    Issued intermediate = issue({"Double Test Intermediate CA", "", true, -kDay, 3650 * kDay}, &root);
    Issued chained = issue({"localhost", serverNames}, &intermediate);
    // chainTail is set after issue and before store, because store reads it.
    chained.chainTail = certPem(intermediate.cert.get());
    Issued expiredIntermediate =
        issue({"Double Test Expired Intermediate CA", "", true, -10 * kDay, -kDay}, &root);
    Issued underExpired = issue({"localhost", serverNames}, &expiredIntermediate);
    underExpired.chainTail = certPem(expiredIntermediate.cert.get());

    rootCa = store(dir_, "root-ca", root);
    otherCa = store(dir_, "other-ca", other);
    leaf = store(dir_, "leaf", good);
    wrongNameLeaf = store(dir_, "wrong-name", wrong);
    selfSignedLeaf = store(dir_, "self-signed", self);
    expiredLeaf = store(dir_, "expired", expired);
    untrustedLeaf = store(dir_, "untrusted", untrusted);
    intermediateCa = store(dir_, "intermediate-ca", intermediate);
    chainLeaf = store(dir_, "chain-leaf", chained);
    expiredIntermediateCa = store(dir_, "expired-intermediate-ca", expiredIntermediate);
    leafUnderExpiredIntermediate = store(dir_, "under-expired-intermediate", underExpired);
}

// The error_code overload keeps the destructor from throwing; a failed removal is ignored.
TestPki::~TestPki() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}
