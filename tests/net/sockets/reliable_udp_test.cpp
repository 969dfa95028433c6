// Reliable datagrams between two table sockets through a relay the test runs on 127.0.0.1, which
// drops and reorders by a fixed script. The module's clock is stepped by hand; loopback datagrams
// are queued at the receiver before sendto returns, so no round waits.
#include "net/sockets/reliable_udp.h"

#include "core/collections/checksum_crc32.h"
#include "core/collections/little_endian.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/local_port.h"
#include "net/sockets/network_event_log.h"
#include "net/sockets/socket_table.h"
#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The clock set in SetUp reads this variable, which is at namespace scope so the lambda needs no
// capture. It outlives each fixture, so SetUp puts it back.
int64_t FakeNow = 0;

// A and B sit in the module's socket table with the relay's two sockets between them. The
// counters, the held datagram and the list of payloads let through are members, so each test
// begins the drop script anew.
class ReliableUdp : public ::testing::Test {
protected:
    void SetUp() override
    {
        AsyncEvents_Clear();
        NetworkEventsSeen().clear();
        ReliableUdp_Reset();
        FakeNow = 1000000000;
        ReliableUdp_SetClock([] { return FakeNow; });
        a = TableSocket();
        b = TableSocket();
        fromA.CreateHandle();
        fromB.CreateHandle();
        EXPECT_EQ(fromA.Bind(0), 0);
        EXPECT_EQ(fromB.Bind(0), 0);
        fromA.receiveBuffer.resize(65536);
        fromB.receiveBuffer.resize(65536);
    }
    void TearDown() override
    {
        testing::internal::CaptureStdout();
        FreeAllSocketSlots();
        testing::internal::GetCapturedStdout();
        ReliableUdp_SetClock(nullptr);
        ReliableUdp_Reset();
        AsyncEvents_Clear();
        Buffer_FreeAll();
    }

    static kwSocket* TableSocket()
    {
        int32_t slot = AllocSocketSlot();
        auto* socket = new kwSocket(eSocketType_udp);
        // The tests pass this id on as a slot index, so it must equal the slot that stores the
        // pointer.
        socket->id = uint32_t(slot);
        socket->receiveBuffer.resize(65536);
        socket->CreateHandle();
        EXPECT_EQ(socket->Bind(0), 0);
        socket->reliableUdp = true;
        SocketSlotAt(slot)->socket = socket;
        return socket;
    }

    // Forwards what waits at one relay socket through the other, by the script. Answers how many
    // datagrams crossed.
    int Relay(kwSocket& from, kwSocket& through, uint16_t toPort)
    {
        int crossed = 0;
        uint8_t datagram[2048];
        char sender[64];
        uint32_t senderPort = 0;
        for (int64_t got; (got = from.ReadFrom(datagram, sizeof datagram, sender, &senderPort)) > 0;) {
            std::vector<uint8_t> bytes(datagram, datagram + got);
            uint8_t type = bytes[4];
            if (type == eReliable_data) {
                // Resends are counted too. The second and fifth data datagrams vanish and the
                // third waits for the fourth; from the sixth on data passes untouched, so resends
                // get through.
                ++dataSeen;
                if (dataSeen == 2 || dataSeen == 5) continue;
                if (dataSeen == 3) {
                    held = bytes;
                    continue;
                }
            } else if (type == eReliable_ack && ++acksSeen == 1) {
                // The count moves only for acknowledgements, since && evaluates it after the type
                // matches.
                continue;
            }
            Forward(through, toPort, bytes);
            ++crossed;
            // Sending the held third after the fourth swaps their order. It must be cleared,
            // because dataSeen is still 4 if an acknowledgement follows, and that would send it
            // again.
            if (dataSeen == 4 && !held.empty()) {
                Forward(through, toPort, held);
                held.clear();
                ++crossed;
            }
        }
        return crossed;
    }

    // Notes each data payload the first time it is let through, so letThrough holds the order in
    // which B should hand payloads over, without the resent copies.
    void Forward(kwSocket& through, uint16_t toPort, const std::vector<uint8_t>& bytes)
    {
        if (bytes[4] == eReliable_data) {
            std::string payload(bytes.begin() + kReliableHeaderSize, bytes.end());
            bool first = true;
            for (const std::string& seen : letThrough) first = first && seen != payload;
            if (first) letThrough.push_back(payload);
        }
        EXPECT_EQ(through.WriteTo("127.0.0.1", toPort, bytes.data(), uint32_t(bytes.size())), 0);
    }

    // One tick of both ends and the relay between them; the datagrams that crossed.
    int Round()
    {
        // Both ends read before the relay runs, so what crosses in one round is read in the next.
        // A test therefore needs at least two rounds to see a delivery.
        a->ReceiveDatagram();
        b->ReceiveDatagram();
        ReliableUdp_Tick();
        int crossed = Relay(fromA, fromB, LocalPort(*b));
        crossed += Relay(fromB, fromA, LocalPort(*a));
        return crossed;
    }

    int Rounds(int count)
    {
        int crossed = 0;
        for (int i = 0; i < count; ++i) crossed += Round();
        return crossed;
    }

    // Taking the events does not empty the list within a test: the second call in the first test
    // returns the first call's four payloads again, followed by the two that came later.
    static std::vector<std::string> Payloads()
    {
        std::vector<std::string> payloads;
        for (const NetworkEventRecord& event : TakeNetworkEvents()) payloads.push_back(event.payload);
        return payloads;
    }

    kwSocket* a = nullptr;
    kwSocket* b = nullptr;
    kwSocket fromA{eSocketType_udp};  // A sends here; the relay forwards to B through fromB
    kwSocket fromB{eSocketType_udp};  // so B answers here; the relay forwards to A through fromA
    int dataSeen = 0;
    int acksSeen = 0;
    std::vector<uint8_t> held;
    std::vector<std::string> letThrough;
};

TEST_F(ReliableUdp, EveryPayloadArrivesOnceThroughDropsReorderingAndALostAcknowledgement)
{
    testing::internal::CaptureStdout();
    for (const char* message : {"m1", "m2", "m3", "m4", "m5", "m6"})
        EXPECT_EQ(ReliableSend(int32_t(a->id), "127.0.0.1", LocalPort(fromA), reinterpret_cast<const uint8_t*>(message), 2), 2);
    EXPECT_EQ(ReliableUdp_QueuedResends(), 6u);
    Rounds(2);
    // m2 and m5 were dropped and m3 came after m4. B hands over m4 and m6 without waiting for the
    // gaps.
    EXPECT_EQ(Payloads(), std::vector<std::string>({"m1", "m4", "m3", "m6"}));

    FakeNow += 1100000;  // B acknowledges; the relay drops that acknowledgement
    Rounds(2);
    EXPECT_EQ(ReliableUdp_QueuedResends(), 6u);
    FakeNow += 3100000;  // every packet is resent, one per tick
    // Six ticks resend the six packets and a seventh round lets B read the last, which leaves one
    // to spare.
    Rounds(8);
    FakeNow += 1100000;  // B acknowledges again, the duplicates too
    Rounds(2);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReliableUdp_QueuedResends(), 0u) << printed;
    EXPECT_NE(printed.find("Already received packet 1 from 127.0.0.1:"), std::string::npos) << printed;

    std::vector<std::string> payloads = Payloads();
    // The two lost payloads come last, in whatever order their resends crossed.
    EXPECT_EQ(payloads, letThrough);
    EXPECT_EQ(payloads.size(), 6u);

    int crossed = 0;
    // Ten steps add 11000000, well past the 3100000 that brought the resends, so a packet still
    // queued would cross here.
    for (int step = 0; step < 10; ++step) {
        FakeNow += 1100000;
        crossed += Rounds(2);
    }
    EXPECT_EQ(crossed, 0) << "nothing goes on once all is acknowledged";
}

TEST_F(ReliableUdp, DamagedShortAndUnknownDatagramsAreDropped)
{
    kwSocket sender(eSocketType_udp);
    sender.CreateHandle();
    // Bytes 0 to 3 hold the checksum, byte 4 the type and bytes 8 to 11 the packet number; the
    // payload starts at 12. The checksum covers all that follows it, so it is written last.
    std::vector<uint8_t> good(kReliableHeaderSize + 3);
    good[4] = eReliable_data;
    LittleEndian_Write<uint32_t>(good.data() + 8, 77);
    good[12] = 'a';
    LittleEndian_Write<uint32_t>(good.data(), Crc32_Buffer(good.data() + 4, good.size() - 4));
    std::vector<uint8_t> flipped = good;
    flipped[13] ^= 0x10;
    std::vector<uint8_t> unknown = good;
    unknown[4] = 7;
    // With a fresh checksum, only the type is left to reject.
    LittleEndian_Write<uint32_t>(unknown.data(), Crc32_Buffer(unknown.data() + 4, unknown.size() - 4));
    // Without a packet number the header is 8 bytes long, so the payload starts at offset 8.
    std::vector<uint8_t> unsequenced = {0, 0, 0, 0, eReliable_unsequenced, 0, 0, 0, 'u'};
    LittleEndian_Write<uint32_t>(unsequenced.data(), Crc32_Buffer(unsequenced.data() + 4, unsequenced.size() - 4));
    // The short cases end one byte before their header does, at 11 of 12 and 7 of 8 bytes. Their
    // checksums no longer match either, yet the line expected is the one about length.
    struct Case {
        std::vector<uint8_t> datagram;
        std::string printed;
    } cases[] = {
        {flipped, "RELY: crc on incoming packet from 127.0.0.1:"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 11), "RELY: short packet from 127.0.0.1:"},
        {std::vector<uint8_t>(unsequenced.begin(), unsequenced.begin() + 7), "RELY: short packet from 127.0.0.1:"},
        {unknown, "(unknown type).  discarding!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        testing::internal::CaptureStdout();
        EXPECT_EQ(sender.WriteTo("127.0.0.1", LocalPort(*b), c.datagram.data(), uint32_t(c.datagram.size())), 0);
        b->ReceiveDatagram();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        EXPECT_TRUE(TakeNetworkEvents().empty());
    }
    EXPECT_EQ(sender.WriteTo("127.0.0.1", LocalPort(*b), unsequenced.data(), uint32_t(unsequenced.size())), 0);
    EXPECT_EQ(sender.WriteTo("127.0.0.1", LocalPort(*b), good.data(), uint32_t(good.size())), 0);
    // One call takes both datagrams. The expected string is given its length because the payload
    // has two zero bytes after the letter.
    b->ReceiveDatagram();
    EXPECT_EQ(Payloads(), std::vector<std::string>({"u", std::string("a\0\0", 3)}));
}

// The test reads the relay socket itself and forwards nothing, so B never hears of the packet and
// no acknowledgement comes.
TEST_F(ReliableUdp, ASilentPeerIsGivenUpAfterTenResends)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReliableSend(int32_t(a->id), "127.0.0.1", LocalPort(fromA), reinterpret_cast<const uint8_t*>("0123456789"), 10), 10);
    int resent = 0;
    // Each step passes the resend interval, and twelve leave room for ten resends and for the tick
    // that gives up.
    for (int step = 0; step < 12; ++step) {
        FakeNow += 3100000;
        ReliableUdp_Tick();
        char sender[64];
        uint32_t senderPort;
        uint8_t datagram[64];
        while (fromA.ReadFrom(datagram, sizeof datagram, sender, &senderPort) > 0) ++resent;
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(resent, 11) << "the first send and ten resends";
    EXPECT_NE(printed.find("RELY: giving up on packet 1 to 127.0.0.1:"), std::string::npos) << printed;
    EXPECT_EQ(ReliableUdp_QueuedResends(), 0u);
}

// A packet left in the queue would come due for a slot whose socket is gone.
TEST_F(ReliableUdp, FreeingASocketDropsItsResends)
{
    ReliableSend(int32_t(a->id), "127.0.0.1", LocalPort(fromA), reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(ReliableUdp_QueuedResends(), 1u);
    FreeSocketIndex(int32_t(a->id));
    EXPECT_EQ(ReliableUdp_QueuedResends(), 0u);
}

}  // namespace
