/*
 * Encodes and decodes WebSocket frames on the client side. decodeServerHeader validates and sizes
 * the header of a frame received from the server, appendClientFrame writes one masked frame with
 * FIN set, and isValidReceivedCloseCode vets the status code of a received close frame. The
 * functions keep no state: the caller owns the buffers and consumes headerSize plus payloadSize
 * bytes per frame.
 */
#include "varnel_link_json/websocketframing.h"

namespace websocket_framing {

// fin and opcode are written before any check, so they may be set even when the result is
// INCOMPLETE or PROTOCOL_ERROR. INCOMPLETE means more bytes are needed.
HeaderStatus decodeServerHeader(std::string_view bytes, FrameHeader& header) {
    if (bytes.size() < 2)
        return HeaderStatus::INCOMPLETE;
    const auto first = static_cast<std::uint8_t>(bytes[0]);
    const auto second = static_cast<std::uint8_t>(bytes[1]);
    header.fin = (first & 0x80) != 0;
    header.opcode = first & 0x0F;
    // No extension was negotiated, and a server never masks.
    if ((first & 0x70) != 0 || (second & 0x80) != 0)
        return HeaderStatus::PROTOCOL_ERROR;
    switch (header.opcode) {
    case CONTINUATION:
    case TEXT:
    case BINARY:
        break;
    case CLOSE:
    case PING:
    case PONG:
        // Control frames must not be fragmented and carry at most 125 payload bytes.
        if (!header.fin || (second & 0x7F) > 125)
            return HeaderStatus::PROTOCOL_ERROR;
        break;
    default:
        return HeaderStatus::PROTOCOL_ERROR;
    }
    const std::uint8_t shortSize = second & 0x7F;
    if (shortSize < 126) {
        header.payloadSize = shortSize;
        header.headerSize = 2;
        return HeaderStatus::COMPLETE;
    }
    // A length byte of 126 announces a 16-bit big-endian length, and 127 announces a 64-bit one.
    const std::size_t extra = shortSize == 126 ? 2 : 8;
    if (bytes.size() < 2 + extra)
        return HeaderStatus::INCOMPLETE;
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < extra; ++i)
        size = (size << 8) | static_cast<std::uint8_t>(bytes[2 + i]);
    // Only the shortest encoding is accepted: a length of 100 sent as 126 followed by 0x0064 is
    // refused. The 64-bit form needs a value above 65535 with the top bit clear.
    const bool shortest = extra == 2 ? size >= 126 : size > 0xFFFF && (size >> 63) == 0;
    if (!shortest)
        return HeaderStatus::PROTOCOL_ERROR;
    header.payloadSize = size;
    header.headerSize = 2 + extra;
    return HeaderStatus::COMPLETE;
}

void appendClientFrame(std::string& out, std::uint8_t opcode, std::string_view payload,
                       std::uint32_t maskKey) {
    const std::uint64_t size = payload.size();
    // Each message goes out as one unfragmented frame.
    out.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
    if (size < 126) {
        // The 0x80 bit marks the frame as masked, which every client frame must be.
        out.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xFFFF) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
    // The key is written big-endian, and payload byte i is XORed with mask[i mod 4]. With key
    // 0x11223344, byte 2 is XORed with 0x33.
    const char mask[4] = {static_cast<char>(maskKey >> 24), static_cast<char>(maskKey >> 16),
                          static_cast<char>(maskKey >> 8), static_cast<char>(maskKey)};
    out.append(mask, 4);
    const std::size_t start = out.size();
    out.append(payload);
    // The pointer is taken after the append, because the append may reallocate the string.
    char* data = out.data() + start;
    for (std::size_t i = 0; i < payload.size(); ++i)
        data[i] = static_cast<char>(data[i] ^ mask[i & 3]);
}

bool isValidReceivedCloseCode(std::uint16_t code) {
    if (code < 1000)
        return false;
    switch (code) {
    // 1004, 1005, 1006 and 1015 are reserved and must never be sent in a close frame.
    case 1004:
    case 1005:
    case 1006:
    case 1015:
        return false;
    default:
        // 1016 to 2999 are reserved for the protocol itself, and nothing above 4999 is defined.
        return code <= 1014 || (code >= 3000 && code <= 4999);
    }
}

} // namespace websocket_framing
