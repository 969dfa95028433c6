/*
 * Checks WebSocket framing from both sides: frames are built with the encoder, or as raw bytes
 * where the stream must be invalid, and a reader turns them back into events. The reader is fed
 * bytes and then polled until it has no more events, so a test can hand it a whole stream or one
 * byte at a time. Besides round trips, the tests pin header sizes, reassembly of fragments, the
 * end of reading at a close, and the streams that end in a failure.
 */
#include "net/websocket/websocket_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the low four bits of `first` go to the encoder. The whole byte is written back afterwards,
// so a test can build a non-final frame: 0x01 is a text opcode without the final bit 0x80. The
// mask covers only the payload, so changing byte 0 leaves the rest valid.
std::vector<uint8_t> Frame(uint8_t first, std::vector<uint8_t> payload, bool masked)
{
    std::vector<uint8_t> out;
    WebSocketFrame_Append(&out, first & 0x0F, payload.data(), payload.size(), masked);
    out[0] = first;  // keeps the caller's final bit
    return out;
}

std::vector<WebSocketEvent> ReadAllEvents(const std::vector<uint8_t>& bytes)
{
    WebSocketFrameReader reader;
    reader.Feed(bytes.data(), bytes.size());
    std::vector<WebSocketEvent> events;
    WebSocketEvent event;
    while (reader.Next(&event)) events.push_back(event);
    return events;
}

// The header is 2 bytes, plus 2 for lengths from 126 to 65535 or 8 above that, plus 4 for a
// masking key: 65536 masked gives 2 + 8 + 4 = 14.
TEST(WebSocketFrame, HeaderSizeFollowsThePayloadLength)
{
    struct Case {
        size_t length;
        bool masked;
        size_t header;
    } cases[] = {{0, false, 2},      {125, false, 2},   {126, false, 4},    {65535, false, 4},
                 {65536, false, 10}, {125, true, 6},    {126, true, 8},     {65536, true, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> payload(c.length, 'a');
        size_t size = 0;
        // With no buffer the encoder returns false but still reports the size needed. The second
        // call passes that size in as the capacity.
        EXPECT_FALSE(WebSocketFrame_Encode(nullptr, &size, payload.data(), payload.size(), c.masked, false));
        EXPECT_EQ(size, c.header + c.length);
        std::vector<uint8_t> frame(size);
        ASSERT_TRUE(WebSocketFrame_Encode(frame.data(), &size, payload.data(), payload.size(), c.masked, false));
        EXPECT_EQ(size, c.header + c.length);
        std::vector<WebSocketEvent> events = ReadAllEvents(frame);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, WebSocketEvent::Message);
        EXPECT_EQ(events[0].payload, payload);
    }
}

TEST(WebSocketFrame, MaskingKeysDiffer)
{
    const uint8_t payload[4] = {1, 2, 3, 4};
    // Exactly 2 header bytes, 4 key bytes and 4 payload bytes.
    uint8_t a[10], b[10];
    size_t sizeA = sizeof a, sizeB = sizeof b;
    ASSERT_TRUE(WebSocketFrame_Encode(a, &sizeA, payload, 4, true, true));
    ASSERT_TRUE(WebSocketFrame_Encode(b, &sizeB, payload, 4, true, true));
    EXPECT_EQ(a[0], 0x81);
    // 0x80 marks the frame as masked and the low bits hold the length 4. The key follows in bytes
    // 2 to 5.
    EXPECT_EQ(a[1], 0x84);
    EXPECT_NE(std::vector<uint8_t>(a + 2, a + 6), std::vector<uint8_t>(b + 2, b + 6));
}

TEST(WebSocketFrame, FragmentsMakeOneMessageAndPingsBetweenThemAreSeen)
{
    std::vector<uint8_t> bytes;
    for (auto part : {Frame(0x01, {'a', 'b'}, true), Frame(0x89, {'p'}, true), Frame(0x00, {'c'}, false),
                      Frame(0x80, {'d'}, true)})
        bytes.insert(bytes.end(), part.begin(), part.end());
    // Byte by byte: every header and payload arrives split.
    WebSocketFrameReader reader;
    std::vector<WebSocketEvent> events;
    WebSocketEvent event;
    for (uint8_t byte : bytes) {
        reader.Feed(&byte, 1);
        while (reader.Next(&event)) events.push_back(event);
    }
    // The ping comes first because it is complete while the message still waits for its final
    // fragment.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, WebSocketEvent::Ping);
    EXPECT_EQ(events[0].payload, std::vector<uint8_t>{'p'});
    EXPECT_EQ(events[1].kind, WebSocketEvent::Message);
    EXPECT_TRUE(events[1].isText);
    EXPECT_EQ(events[1].payload, (std::vector<uint8_t>{'a', 'b', 'c', 'd'}));
}

TEST(WebSocketFrame, CloseWithAndWithoutStatusStopsTheReader)
{
    // The status is big-endian: 0x03E9 is 1001. The 'x' after it is the reason text.
    auto withStatus = Frame(0x88, {0x03, 0xE9, 'x'}, true);
    auto after = Frame(0x82, {1}, false);
    withStatus.insert(withStatus.end(), after.begin(), after.end());
    std::vector<WebSocketEvent> events = ReadAllEvents(withStatus);
    // The binary frame behind the close must yield no event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, WebSocketEvent::Close);
    EXPECT_EQ(events[0].closeStatus, 1001);
    events = ReadAllEvents(Frame(0x88, {}, false));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].closeStatus, -1);
}

TEST(WebSocketFrame, RefusedStreams)
{
    // Only the header is supplied, so the refusal has to come from the announced length, without
    // waiting for a payload.
    std::vector<uint8_t> oversized = {0x82, 127, 0, 0, 0, 0, 0x01, 0, 0, 1};  // 16 MiB + 1
    std::vector<uint8_t> huge = {0x82, 127, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Each fragment is below the cap by itself: 8 MiB here, and 8 MiB + 1 announced by the second.
    // Only their sum, 16 MiB + 1, exceeds it.
    std::vector<uint8_t> twoFragmentsTooLarge = {0x02, 127, 0, 0, 0, 0, 0, 0x80, 0, 0};
    twoFragmentsTooLarge.resize(twoFragmentsTooLarge.size() + (8u << 20));
    std::vector<uint8_t> second = {0x80, 127, 0, 0, 0, 0, 0, 0x80, 0, 1};
    twoFragmentsTooLarge.insert(twoFragmentsTooLarge.end(), second.begin(), second.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown opcode", {0x83, 0}},
        {"reserved bits", {0xC1, 0}},
        {"control frame of 126 bytes", {0x89, 126, 0, 126}},
        {"control frame not final", {0x09, 0}},
        {"continuation without a message", {0x80, 0}},
        {"new message inside a fragmented one", {0x01, 1, 'a', 0x81, 1, 'b'}},
        {"frame above the cap", oversized},
        {"length of 2^64-1", huge},
        {"message above the cap", twoFragmentsTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WebSocketEvent> events = ReadAllEvents(c.bytes);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().kind, WebSocketEvent::Failure);
    }
}

}  // namespace
