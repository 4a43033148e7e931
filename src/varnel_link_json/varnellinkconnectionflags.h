// Connection options and connection states shared by the transport, the JSON session and the facade.
// Plain types only: no dependency beyond the standard library.
#pragma once

#include <cstdint>

// Option bits, combined with bitwise OR into one unsigned 32-bit word. The word is fixed when a
// transport session is constructed.
struct VarnelLinkConnectionFlags {
    static constexpr std::uint32_t NONE = 0;
    static constexpr std::uint32_t USE_SSL = 1;
    static constexpr std::uint32_t SKIP_SSL_CERT_VALIDATION = 2;
    static constexpr std::uint32_t SKIP_SSL_HOSTNAME_MATCHING = 4;
    static constexpr std::uint32_t SSL_DO_NOT_USE_SYSTEM_CAS = 8;
    static constexpr std::uint32_t IGNORE_PROTOCOL_MISMATCH = 16;
    static constexpr std::uint32_t SSL_VERIFY_CUSTOM_HOSTNAME = 32;
};

enum class VarnelLinkConnectionStatusEnum : std::uint32_t {
    DISCONNECTED = 0,
    CONNECTED = 1,
};

// Result of one connection attempt. The numbers are part of the interface; 4 is unused.
enum class VarnelLinkServiceStatusEnum : std::uint32_t {
    SERVICE_RUNNING = 0,
    SERVICE_ALREADY_RUNNING = 1,
    SERVICE_DNS_ERROR = 2,
    SERVICE_CONNECT_FAILED = 3,
    SERVICE_TLS_SETUP_FAILED = 5,
    SERVICE_TLS_HANDSHAKE_FAILED = 6,
    SERVICE_WEBSOCKET_HANDSHAKE_FAILED = 7,
    SERVICE_UNAUTHORIZED = 8,
    SERVICE_PROTOCOL_VERSION_MISMATCH = 9,
};
