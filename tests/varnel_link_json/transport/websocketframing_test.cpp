/*
 * Tests the WebSocket framing helpers without any network. The helpers cover three jobs: decoding
 * server frame headers from possibly partial input, encoding masked client frames, and checking
 * close codes received from a peer. Decoding returns INCOMPLETE, COMPLETE or PROTOCOL_ERROR and
 * fills a FrameHeader only when the header is complete.
 */
#include <gtest/gtest.h>

#include <string>

#include "varnel_link_json/websocketframing.h"

namespace frame = websocket_framing;

TEST(WebsocketFramingTest, HeadersOfEveryLengthFormDecodeOnlyOnceWhole) {
    struct Case {
        std::string header;
        std::uint64_t payloadSize;
    };
    // The cases cover the 7-bit, 16-bit and 64-bit length forms, each at or near the edge of its
    // range.
    const Case cases[] = {
        {std::string("\x81\x00", 2), 0},
        {std::string("\x82\x7d", 2), 125},
        {std::string("\x81\x7e\x00\x7e", 4), 126},
        {std::string("\x02\x7e\xff\xff", 4), 65535},
        {std::string("\x80\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10), 65536},
        {std::string("\x81\x7f\x00\x00\x01\x00\x00\x00\x00\x05", 10), (std::uint64_t{1} << 40) + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payloadSize);
        // One header object is reused for every prefix of a case, then for the complete header.
        frame::FrameHeader header;
        // A header cut short anywhere, as a read may leave it, asks for more.
        for (std::size_t cut = 0; cut < c.header.size(); ++cut)
            EXPECT_EQ(frame::decodeServerHeader(c.header.substr(0, cut), header),
                      frame::HeaderStatus::INCOMPLETE);
        // Payload bytes after the header are not counted in headerSize, so decoding stops at the
        // end of the header.
        ASSERT_EQ(frame::decodeServerHeader(c.header + "payload", header), frame::HeaderStatus::COMPLETE);
        EXPECT_EQ(header.payloadSize, c.payloadSize);
        EXPECT_EQ(header.headerSize, c.header.size());
        // fin is the top bit of the first byte, and the opcode is its low four bits.
        EXPECT_EQ(header.fin, (c.header[0] & 0x80) != 0);
        EXPECT_EQ(header.opcode, c.header[0] & 0x0F);
    }
}

TEST(WebsocketFramingTest, LengthsOfSixtyFourBitsOrLongerThanNeededAreRefused) {
    frame::FrameHeader header;
    // Each header fits in full, so PROTOCOL_ERROR here comes from the length value or form, not
    // from missing bytes.
    EXPECT_EQ(frame::decodeServerHeader(std::string("\x82\x7f\x80\x00\x00\x00\x00\x00\x00\x00", 10), header),
              frame::HeaderStatus::PROTOCOL_ERROR);
    EXPECT_EQ(frame::decodeServerHeader(std::string("\x82\x7f\x00\x00\x00\x00\x00\x00\xff\xff", 10), header),
              frame::HeaderStatus::PROTOCOL_ERROR);
    EXPECT_EQ(frame::decodeServerHeader(std::string("\x88\x7e\x00\x80", 4), header),
              frame::HeaderStatus::PROTOCOL_ERROR);
}

TEST(WebsocketFramingTest, ClientFramesAreFinalMaskedAndCarryThePayload) {
    for (const std::size_t size : {0u, 1u, 125u, 126u, 65535u, 65536u, 70001u}) {
        SCOPED_TRACE(size);
        std::string payload(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            payload[i] = static_cast<char>(i * 13 + 7);
        // Output is appended after existing text, so the frame is checked from offset 6.
        std::string encoded = "before";
        frame::appendClientFrame(encoded, frame::TEXT, payload, 0xA1B2C3D4u);
        const std::string_view wire = std::string_view(encoded).substr(6);
        // 0 extra length bytes below 126, 2 up to 65535, and 8 beyond. For example, 70001 gives a
        // frame of 2+8+4+70001 bytes.
        const std::size_t lengthBytes = size < 126 ? 0 : size <= 0xFFFF ? 2 : 8;
        ASSERT_EQ(wire.size(), 2 + lengthBytes + 4 + size);
        EXPECT_EQ(static_cast<std::uint8_t>(wire[0]), 0x81);
        EXPECT_EQ(static_cast<std::uint8_t>(wire[1]) & 0x80, 0x80);
        // The second byte must have its mask bit set; its low seven bits hold either the length
        // itself or the marker for the longer form.
        std::uint64_t declared = static_cast<std::uint8_t>(wire[1]) & 0x7F;
        if (lengthBytes > 0) {
            declared = 0;
            for (std::size_t i = 0; i < lengthBytes; ++i)
                declared = (declared << 8) | static_cast<std::uint8_t>(wire[2 + i]);
        }
        EXPECT_EQ(declared, size);
        // The mask key follows the length and is written most significant byte first.
        const std::string_view mask = wire.substr(2 + lengthBytes, 4);
        EXPECT_EQ(mask, std::string_view("\xa1\xb2\xc3\xd4", 4));
        // XOR with the repeating four-byte key recovers the payload; this checks both that the
        // mask was applied and that it was applied in order.
        std::string unmasked(wire.substr(6 + lengthBytes));
        for (std::size_t i = 0; i < unmasked.size(); ++i)
            unmasked[i] = static_cast<char>(unmasked[i] ^ mask[i % 4]);
        EXPECT_TRUE(unmasked == payload);
    }
}

TEST(WebsocketFramingTest, OnlyDefinedCloseCodesAreValidToReceive) {
    // The valid codes include range edges such as 3000, 3999, 4000 and 4999.
    for (const std::uint16_t code : {1000, 1001, 1002, 1003, 1007, 1011, 1014, 3000, 3999, 4000, 4999})
        EXPECT_TRUE(frame::isValidReceivedCloseCode(code)) << code;
    // Codes just outside the accepted ranges are refused, along with the reserved values 1004 to
    // 1006 and 1015.
    for (const std::uint16_t code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000, 5001, 65535})
        EXPECT_FALSE(frame::isValidReceivedCloseCode(code)) << code;
}
