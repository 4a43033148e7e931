// TLS material for the tests, made at run time with OpenSSL and written to a private temporary folder
// that is removed with the object. Nothing here is secret or committed. EC P-256 keys keep it fast.
#pragma once

#include <string>

struct PkiCredential {
    std::string certPem;  // the certificate alone
    std::string keyPem;   // its private key
    std::string chainPem; // the certificate followed by its issuers below the root (what a server sends)
    std::string certFile; // certPem on disk
    std::string chainFile;
    std::string keyFile;
};

class TestPki {
public:
    TestPki(); // throws std::runtime_error when OpenSSL fails
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    const std::string& directory() const { return dir_; }

    PkiCredential rootCa;         // self-signed CA
    PkiCredential otherCa;        // an unrelated CA trusted by nobody
    PkiCredential leaf;           // by rootCa: DNS localhost and double.test, IP 127.0.0.1
    PkiCredential wrongNameLeaf;  // by rootCa: DNS other.invalid only
    PkiCredential selfSignedLeaf; // self-signed, CN other.invalid (wrong name as well)
    PkiCredential expiredLeaf;    // by rootCa, names as leaf, validity ended yesterday
    PkiCredential untrustedLeaf;  // by otherCa, names as leaf
    PkiCredential intermediateCa; // by rootCa
    PkiCredential chainLeaf;      // by intermediateCa, names as leaf; chainPem includes the intermediate
    PkiCredential expiredIntermediateCa;        // by rootCa, validity ended yesterday
    PkiCredential leafUnderExpiredIntermediate; // by expiredIntermediateCa, names as leaf

private:
    std::string dir_;
};
