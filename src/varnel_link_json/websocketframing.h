// WebSocket frames as the client side of a connection without extensions sees them: the header of a
// frame from the server is checked and decoded here, and frames to the server are encoded masked. The
// transport reads and writes the bytes; what a frame means for the connection is its business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace websocket_framing {

enum Opcode : std::uint8_t {
    CONTINUATION = 0x0,
    TEXT = 0x1,
    BINARY = 0x2,
    CLOSE = 0x8,
    PING = 0x9,
    PONG = 0xA,
};

// Close codes the client sends when it ends a connection over what the server sent.
enum CloseCode : std::uint16_t {
    NORMAL = 1000,
    PROTOCOL_ERROR = 1002,
    BAD_PAYLOAD = 1007,
    TOO_BIG = 1009,
};

struct FrameHeader {
    bool fin = false;
    std::uint8_t opcode = 0;
    std::uint64_t payloadSize = 0;
    std::size_t headerSize = 0;
};

enum class HeaderStatus { COMPLETE, INCOMPLETE, PROTOCOL_ERROR };

// Decodes the header at the start of `bytes`. INCOMPLETE: more bytes are needed to know it. Reserved
// bits or opcodes, a masked frame, a fragmented or long control frame and a length not in its shortest
// form are protocol errors.
HeaderStatus decodeServerHeader(std::string_view bytes, FrameHeader& header);

// Appends one final frame carrying `payload`, masked with `maskKey`.
void appendClientFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                       std::uint32_t maskKey);

// Whether a code received in a close frame may be sent at all: 1000 to 1014 except the reserved 1004 to
// 1006, and 3000 to 4999.
bool isValidReceivedCloseCode(std::uint16_t code);

} // namespace websocket_framing
