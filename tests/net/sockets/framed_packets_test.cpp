/*
 * Checks how a byte stream is cut into packets and what the handshake messages look like on the
 * wire. Small helpers build the expected bytes by hand, and a table of cases feeds them block by
 * block to SplitPackets. Bytes that do not yet make a whole packet stay in a pending buffer owned
 * by the caller, so the blocks of one case must go in order and share that buffer. A second test
 * compares the login and the reply with literal words.
 */
#include "net/sockets/framed_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Lays each word out low byte first whatever the host's byte order: 16 becomes 10 00 00 00.
Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(word >> (8 * i)));
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The header's length counts the payload alone, so Framed("one") is 12 + 3 = 15 bytes with a
// length of 3.
Bytes Framed(const std::string& payload)
{
    Bytes header(kFramedHeaderSize);
    FramedHeader_Write(header.data(), uint32_t(payload.size()));
    return Join({header, TextBytes(payload)});
}

struct Delivered {
    std::string payload;
    bool framed;
    bool operator==(const Delivered&) const = default;
};

TEST(FramedPackets, SplitterFindsPacketsAcrossReceives)
{
    // A debugger packet's length counts its own header: 12 + 4 = 16. It is delivered whole, header
    // included, with framed false, while a framed packet loses its header on delivery.
    const Bytes debuggerPacket = Join({Words({kDebuggerMagic, kDebuggerHeaderWord, 16}), TextBytes("dbg!")});
    const Bytes twoPackets = Join({Framed("one"), Framed("two")});
    const Bytes hello = Framed("hello");
    const Bytes hi = Framed("hi");
    // The lengths probe the edges. 0xFFFFFFF4 + 12 is exactly 2^32 and would wrap to 0 in 32-bit
    // arithmetic, a debugger length of 11 is below its 12-byte header, and 16 MiB is accepted
    // where one byte more is refused. In the last case the cut at byte 20 leaves 5 bytes of the
    // second 15-byte packet to be held.
    struct Case {
        const char* name;
        std::vector<Bytes> receives;
        std::vector<Delivered> delivered;
        size_t pendingAfter;
        uint64_t refused;  // the claimed length, 0 when nothing is refused
    } cases[] = {
        {"header then payload", {Bytes(hello.begin(), hello.begin() + 12), TextBytes("hello")},
         {{"hello", true}}, 0, 0},
        {"header split inside", {Bytes(hi.begin(), hi.begin() + 5), Bytes(hi.begin() + 5, hi.end())}, {{"hi", true}}, 0, 0},
        {"two in one block", {twoPackets}, {{"one", true}, {"two", true}}, 0, 0},
        {"unknown start whole", {TextBytes("just some bytes, no header")}, {{"just some bytes, no header", false}}, 0, 0},
        {"short block whole", {TextBytes("abc")}, {{"abc", false}}, 0, 0},
        {"start of a header waits", {Bytes(hi.begin(), hi.begin() + 8)}, {}, 8, 0},
        {"empty framed payload", {Framed("")}, {{"", true}}, 0, 0},
        {"debugger packet whole", {debuggerPacket}, {{std::string("\xde\xc0\x11\xbe,\0\0\0\x10\0\0\0dbg!", 16), false}}, 0, 0},
        {"debugger length 0 is no header", {Words({kDebuggerMagic, kDebuggerHeaderWord, 0})},
         {{std::string("\xde\xc0\x11\xbe,\0\0\0\0\0\0\0", 12), false}}, 0, 0},
        {"debugger length 11 is no header", {Words({kDebuggerMagic, kDebuggerHeaderWord, 11})},
         {{std::string("\xde\xc0\x11\xbe,\0\0\0\x0b\0\0\0", 12), false}}, 0, 0},
        {"debugger length 2^32-1 refused", {Words({kDebuggerMagic, kDebuggerHeaderWord, 0xFFFFFFFF})}, {}, 0,
         0xFFFFFFFF},
        {"framed 0xFFFFFFF4 refused", {Words({kFramedMagic, kFramedHeaderSize, 0xFFFFFFF4})}, {}, 0, 0xFFFFFFF4},
        {"16 MiB + 1 refused", {Words({kFramedMagic, kFramedHeaderSize, (16u << 20) + 1})}, {}, 0, (16u << 20) + 1},
        {"16 MiB waits", {Words({kFramedMagic, kFramedHeaderSize, 16u << 20})}, {}, 12, 0},
        {"packet after a held one", {Bytes(twoPackets.begin(), twoPackets.begin() + 20),
                                     Bytes(twoPackets.begin() + 20, twoPackets.end())},
         {{"one", true}, {"two", true}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the receive loop because it carries a partial packet from one block to
        // the next; a fresh buffer for each block would lose it.
        Bytes pending;
        std::vector<Delivered> delivered;
        uint64_t refused = 0;
        for (const Bytes& receive : c.receives) {
            SplitResult result = SplitPackets(pending, receive.data(), receive.size(), [&](const SplitPacket& packet) {
                delivered.push_back({std::string(reinterpret_cast<const char*>(packet.Payload()), packet.PayloadLength()),
                                     packet.framed});
            });
            if (result.refused) refused = result.refusedLength;
        }
        // Stops at the shorter list, so a missing or surplus packet shows up in the size check
        // below and not as a read out of range.
        for (size_t i = 0; i < c.delivered.size() && i < delivered.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(delivered[i].payload, c.delivered[i].payload);
            EXPECT_EQ(delivered[i].framed, c.delivered[i].framed);
        }
        EXPECT_EQ(delivered.size(), c.delivered.size());
        EXPECT_EQ(pending.size(), c.pendingAfter);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(FramedPackets, HandshakeMessagesHaveTheirWireForm)
{
    EXPECT_EQ(kHandshakeGreetingSize, 18u);
    Bytes login(kLoginSize);
    Login_Write(login.data());
    EXPECT_EQ(login, Join({Words({0xCAFEBABE, 0xDEADB00B, 16, 0})}));
    EXPECT_TRUE(Login_Matches(login.data(), login.size()));
    // Differs from a valid login in the third word alone, 17 for 16, which shows that this word is
    // compared too.
    Bytes wrongThird = Words({0xCAFEBABE, 0xDEADB00B, 17, 0});
    EXPECT_FALSE(Login_Matches(wrongThird.data(), wrongThird.size()));
    // The bytes are right but 11 of them are too few, so the length must be checked as well.
    EXPECT_FALSE(Login_Matches(login.data(), 11));
    Bytes reply(kReplySize);
    Reply_Write(reply.data());
    EXPECT_EQ(reply, Words({0xDEAFBEAD, 0xF00DBEEB, 12}));
}

}  // namespace
