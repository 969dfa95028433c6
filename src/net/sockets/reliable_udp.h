// Reliable datagrams for table sockets that ask for them: each framed send becomes a sequenced,
// CRC-checked datagram resent every 3 seconds until the peer acknowledges it (at most 10 times),
// and each datagram received is checked, acknowledged and de-duplicated before the game sees it.
// Acknowledgements are neither acknowledged nor resent; a lost one is repaired by the resend of
// the data it acknowledged, which is acknowledged again. Main thread only, under "SocketMutex".
#pragma once

#include <cstddef>
#include <cstdint>

enum eReliableType : uint8_t {
    eReliable_unsequenced = 0,
    eReliable_data = 1,
    eReliable_ack = 2,
};

constexpr uint32_t kReliableHeaderSize = 12;
constexpr uint32_t kReliableUnsequencedHeaderSize = 8;
constexpr int64_t kReliableResendMicros = 3000000;
constexpr int64_t kReliableAckFlushMicros = 1000000;
constexpr uint32_t kReliableSeenRing = 255;
constexpr int32_t kReliableMaxResends = 10;
constexpr size_t kReliablePeersPerSocket = 1024;

// The clock every pass reads; MicrosecondClock unless a test steps its own.
void ReliableUdp_SetClock(int64_t (*now)());

// Sends the bytes as one data packet from the table socket and queues it for resending: the bytes
// sent (the game's size), a negative send error, or -4 when the send took no more than a header.
int64_t ReliableSend(int32_t socketId, const char* host, uint32_t port, const uint8_t* bytes, uint32_t size);
// Checks a datagram the socket received: the offset where the game's payload starts, or -1 when
// the datagram is dropped (damaged, short, a duplicate, or an acknowledgement).
int64_t ReliableReceive(int32_t socketId, const uint8_t* datagram, uint32_t length, const char* sender, uint32_t senderPort);
// The tick's passes: acknowledgements older than a second go out, then the resends that are due.
void ReliableUdp_Tick();
// Drops the socket's queued resends and what it remembers of its peers.
void ReliableUdp_ForgetSocket(int32_t socketId);
// Forgets everything, the sequence counter included.
void ReliableUdp_Reset();

// Puts an already built packet in the resend queue, as a send does after sending it.
void ReliableUdp_QueueResend(int32_t socketId, const char* host, uint32_t port, const uint8_t* packet, uint32_t length,
                             uint32_t sequence);
size_t ReliableUdp_QueuedResends();
