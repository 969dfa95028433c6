/*
 * Adds checksums, sequence numbers, acknowledgements and resends to datagrams of table sockets. A
 * send builds a packet, transmits it and keeps a copy in the resend queue; a receive verifies the
 * packet, then either notes its number for the sender's peer record or lets an acknowledgement
 * remove the matching copy. The tick sends waiting acknowledgements first and due resends second.
 * Everything shares one ReliableState, whose resend queue stays ordered by last send time, so
 * looking at its front is enough.
 */
#include "net/sockets/reliable_udp.h"

#include "core/collections/checksum_crc32.h"
#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/socket_table.h"
#include "platform/net/net_socket.h"
#include "platform/system/clock.h"

#include <cstdio>
#include <algorithm>
#include <list>
#include <string>
#include <vector>

namespace {

struct ResendRecord {
    uint32_t sequence;
    std::vector<uint8_t> packet;
    std::string host;  // the dotted address, as acknowledgements name their sender
    uint32_t port;
    int32_t socketId;
    // Microseconds at the latest send, not the first: each resend renews it.
    int64_t sentTime;
    int32_t resends = 0;
};

struct PeerRecord {
    std::string host;
    uint32_t port;
    int32_t socketId;
    // The last 255 numbers received, acknowledged ones included, so a copy is still recognised
    // after its acknowledgement has left.
    uint32_t seen[kReliableSeenRing] = {};
    // The numbers from ackStart up to, but not including, ackEnd await acknowledgement; equal
    // indexes mean none do.
    uint32_t ackStart = 0;
    uint32_t ackEnd = 0;
    int64_t lastFlush;
    uint64_t lastUsed;
};

struct ReliableState {
    int64_t (*now)() = MicrosecondClock;
    // Starts at 1 because a peer's seen ring begins filled with zeros and would report number 0 as
    // a duplicate. Data and acknowledgement packets draw from the same counter.
    uint32_t nextSequence = 1;
    uint64_t useCounter = 0;
    std::list<ResendRecord> resends;  // oldest first
    std::list<PeerRecord> peers;
};

ReliableState& State()
{
    static ReliableState state;
    return state;
}

// Layout: CRC in bytes 0 to 3, type in byte 4, zeros in 5 to 7, sequence in 8 to 11, all little
// endian. The CRC covers everything from byte 4 on, payload included, so the payload must be in
// place before the call and the CRC is written last.
void WriteHeader(uint8_t* packet, uint32_t length, uint8_t type, uint32_t sequence)
{
    LittleEndian_Write<uint32_t>(packet, 0);
    packet[4] = type;
    packet[5] = packet[6] = packet[7] = 0;
    LittleEndian_Write<uint32_t>(packet + 8, sequence);
    LittleEndian_Write<uint32_t>(packet, Crc32_Buffer(packet + 4, length - 4));
}

// Sends the packet unframed from the table socket of the id.
int64_t SendRaw(int32_t socketId, const std::string& host, uint32_t port, const std::vector<uint8_t>& packet)
{
    SocketSlot* slot = SocketSlotAt(socketId);
    if (slot == nullptr || !slot->inUse) return -1;
    // A server's slot holds no socket of its own, so its packets leave through the listener.
    kwSocket* socket = slot->socket != nullptr ? slot->socket : slot->server != nullptr ? slot->server->listener.get() : nullptr;
    if (socket == nullptr) return -1;
    return socket->SendDatagram(host.c_str(), port, packet.data(), uint32_t(packet.size()), false);
}

// Counts across the wrap of the ring: with ackStart 250 and ackEnd 3 it gives 3 + 255 - 250 = 8.
uint32_t PendingAcks(const PeerRecord& peer)
{
    return peer.ackEnd >= peer.ackStart ? peer.ackEnd - peer.ackStart : peer.ackEnd + kReliableSeenRing - peer.ackStart;
}

void FlushAcks(PeerRecord& peer)
{
    uint32_t pending = PendingAcks(peer);
    // An empty flush leaves lastFlush alone, so after a quiet spell the first new acknowledgement
    // goes out on the next tick rather than a second later.
    if (pending == 0) return;
    ReliableState& state = State();
    // One packet carries all waiting numbers, 4 bytes each: three of them make 12 + 12 = 24 bytes.
    std::vector<uint8_t> packet(kReliableHeaderSize + 4 * size_t(pending));
    for (uint32_t i = 0; i < pending; ++i)
        LittleEndian_Write<uint32_t>(packet.data() + kReliableHeaderSize + 4 * i, peer.seen[(peer.ackStart + i) % kReliableSeenRing]);
    WriteHeader(packet.data(), uint32_t(packet.size()), eReliable_ack, state.nextSequence++);
    SendRaw(peer.socketId, peer.host, peer.port, packet);
    // Cleared even if the send failed; the peer's resend of the data queues the number again.
    peer.ackStart = peer.ackEnd;
    peer.lastFlush = state.now();
}

// Finds or creates the record for this socket, address and port. The reference stays valid while
// other peers come and go, because a list does not move its elements.
PeerRecord& FindPeer(int32_t socketId, const char* host, uint32_t port)
{
    ReliableState& state = State();
    size_t ofSocket = 0;
    auto leastUsed = state.peers.end();
    for (auto peer = state.peers.begin(); peer != state.peers.end(); ++peer) {
        if (peer->socketId != socketId) continue;
        if (peer->port == port && peer->host == host) {
            peer->lastUsed = ++state.useCounter;
            return *peer;
        }
        ++ofSocket;
        if (leastUsed == state.peers.end() || peer->lastUsed < leastUsed->lastUsed) leastUsed = peer;
    }
    // At the limit the peer unused for longest makes room, losing its unsent acknowledgements and
    // its memory of duplicates. leastUsed is set here, since at least one peer was counted.
    if (ofSocket >= kReliablePeersPerSocket) state.peers.erase(leastUsed);
    PeerRecord& peer = state.peers.emplace_back();
    peer.host = host;
    peer.port = port;
    peer.socketId = socketId;
    peer.lastFlush = state.now();
    peer.lastUsed = ++state.useCounter;
    return peer;
}

// Remembers the sequence number for acknowledgement; false for one already received, which is
// acknowledged again all the same, since the sender's copy shows the first acknowledgement was lost.
bool RecordReceived(int32_t socketId, const char* host, uint32_t port, uint32_t sequence)
{
    PeerRecord& peer = FindPeer(socketId, host, port);
    bool duplicate = false;
    // The whole ring is searched before the new number overwrites its oldest entry.
    for (uint32_t seen : peer.seen) duplicate = duplicate || seen == sequence;
    if (duplicate) DebugConsolePrintf("Already received packet %d from %s:%d\n", int(sequence), host, int(port));
    peer.seen[peer.ackEnd] = sequence;
    peer.ackEnd = (peer.ackEnd + 1) % kReliableSeenRing;
    // The ring holds one fewer than its size unacknowledged: flushed before it would wrap.
    if (PendingAcks(peer) == kReliableSeenRing - 1) FlushAcks(peer);
    return !duplicate;
}

// The sender must match as well as the number, so one peer cannot retire a packet meant for
// another. A repeated acknowledgement finds no record and changes nothing.
void Acknowledged(int32_t socketId, const char* host, uint32_t port, uint32_t sequence)
{
    std::list<ResendRecord>& queue = State().resends;
    for (auto record = queue.begin(); record != queue.end(); ++record) {
        if (record->sequence != sequence || record->socketId != socketId || record->port != port || record->host != host)
            continue;
        queue.erase(record);
        return;
    }
}

}  // namespace

void ReliableUdp_SetClock(int64_t (*now)())
{
    State().now = now != nullptr ? now : MicrosecondClock;
}

void ReliableUdp_QueueResend(int32_t socketId, const char* host, uint32_t port, const uint8_t* packet, uint32_t length,
                             uint32_t sequence)
{
    ReliableState& state = State();
    state.resends.push_back(ResendRecord{sequence, std::vector<uint8_t>(packet, packet + length), host, port, socketId,
                                         state.now()});
}

size_t ReliableUdp_QueuedResends()
{
    return State().resends.size();
}

int64_t ReliableSend(int32_t socketId, const char* host, uint32_t port, const uint8_t* bytes, uint32_t size)
{
    ReliableState& state = State();
    uint32_t sequence = state.nextSequence++;
    std::vector<uint8_t> packet(kReliableHeaderSize + size_t(size));
    if (size > 0) std::copy(bytes, bytes + size, packet.begin() + kReliableHeaderSize);
    WriteHeader(packet.data(), uint32_t(packet.size()), eReliable_data, sequence);
    int64_t sent = SendRaw(socketId, host, port, packet);
    // Queued under the address the resolver gave, which is how the acknowledgement names its sender.
    uint8_t address[4];
    int32_t error = 0;
    char dotted[64];
    // A packet that could not be sent, or whose host does not resolve, is not queued, so it gets
    // no resends.
    if (sent >= 0 && NetResolve_IPv4(host, address, &error)) {
        std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
        ReliableUdp_QueueResend(socketId, dotted, port, packet.data(), uint32_t(packet.size()), sequence);
    }
    // Hides the header from the caller: 20 payload bytes go out as 32, and 20 is returned.
    if (sent > int64_t(kReliableHeaderSize)) return sent - kReliableHeaderSize;
    return sent < 0 ? sent : -4;
}

int64_t ReliableReceive(int32_t socketId, const uint8_t* datagram, uint32_t length, const char* sender, uint32_t senderPort)
{
    // A datagram of 4 bytes or fewer has no type byte; treating it as unsequenced makes the 8-byte
    // minimum below reject it, so the CRC never runs over a negative length.
    uint8_t type = length > 4 ? datagram[4] : uint8_t(eReliable_unsequenced);
    uint32_t header = type == eReliable_unsequenced ? kReliableUnsequencedHeaderSize : kReliableHeaderSize;
    if (length < header) {
        DebugConsolePrintf("RELY: short packet from %s:%d, discarding!\n", sender, int(senderPort));
        return -1;
    }
    if (Crc32_Buffer(datagram + 4, length - 4) != LittleEndian_Read<uint32_t>(datagram)) {
        DebugConsolePrintf("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, int(senderPort));
        return -1;
    }
    if (type == eReliable_unsequenced) return kReliableUnsequencedHeaderSize;
    uint32_t sequence = LittleEndian_Read<uint32_t>(datagram + 8);
    if (type == eReliable_data) return RecordReceived(socketId, sender, senderPort, sequence) ? int64_t(kReliableHeaderSize) : -1;
    if (type == eReliable_ack) {
        for (uint32_t at = kReliableHeaderSize; at + 4 <= length; at += 4)
            Acknowledged(socketId, sender, senderPort, LittleEndian_Read<uint32_t>(datagram + at));
        return -1;
    }
    DebugConsolePrintf("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, int(senderPort));
    return -1;
}

void ReliableUdp_Tick()
{
    ReliableState& state = State();
    for (PeerRecord& peer : state.peers)
        if (double(state.now() - peer.lastFlush) / 1e6 > 1.0) FlushAcks(peer);

    std::list<ResendRecord>& queue = state.resends;
    // Sending moves a record to the back with a fresh time, so the loop can stop at the first
    // record that is not yet due.
    while (!queue.empty() && double(state.now() - queue.front().sentTime) / 1e6 > 3.0) {
        ResendRecord& record = queue.front();
        // With nothing else delaying it, a packet sent at 0 s is resent at about 3, 6 and so on to
        // 30 s, then dropped at about 33 s.
        if (record.resends >= kReliableMaxResends) {
            DebugConsolePrintf("RELY: giving up on packet %d to %s:%d\n", int(record.sequence), record.host.c_str(), int(record.port));
            queue.pop_front();
            continue;
        }
        // A failed send, for example because the slot is no longer in use, drops the record
        // without further tries.
        if (SendRaw(record.socketId, record.host, record.port, record.packet) < 0) {
            queue.pop_front();
            continue;
        }
        record.sentTime = state.now();
        ++record.resends;
        bool others = queue.size() > 1;
        queue.splice(queue.end(), queue, queue.begin());
        // While other packets wait, one tick resends at most one, which spreads a backlog over
        // several ticks. A lone record ends the loop by its new sentTime instead.
        if (others) break;
    }
}

void ReliableUdp_ForgetSocket(int32_t socketId)
{
    ReliableState& state = State();
    state.resends.remove_if([&](const ResendRecord& record) { return record.socketId == socketId; });
    state.peers.remove_if([&](const PeerRecord& peer) { return peer.socketId == socketId; });
}

// The clock set by ReliableUdp_SetClock stays in place.
void ReliableUdp_Reset()
{
    ReliableState& state = State();
    state.resends.clear();
    state.peers.clear();
    state.nextSequence = 1;
    state.useCounter = 0;
}
