// Networking against raw POSIX sockets in the same program, both ends on 127.0.0.1. Each benchmark
// times our path and raw sockets moving the same payloads (non-blocking, poll, a 12-byte length
// header) in paired rounds; "vs_raw" is our time over the raw time, and "ns_per_packet" /
// "raw_ns_per_packet" give both sides per packet.
//   framed throughput: network_send_packet's framed send, NetworkPoll and the delivery of the data
//     events (a fire function that only reads "size");
//   framed latency: round trips between a client and a server echoing in its data event;
//   reliable UDP: reliable datagrams with their acknowledgements flushed, against sendto/recvfrom.
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "io/async/async_requests.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/network_events.h"
#include "net/sockets/network_poll.h"
#include "net/sockets/reliable_udp.h"
#include "net/sockets/socket_table.h"
#include "stdlib/containers/ds_handles.h"
#include "stdlib/containers/ds_map.h"
#include "support/paired_counters.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBatch = 64;  // packets sent before the receiving side catches up

// ---- our side ---------------------------------------------------------------------------------

struct Delivered {
    int64_t packets = 0;
    int32_t lastSocket = -1;
};
Delivered delivered;

double NumberOf(int32_t map, const char* key)
{
    DsMutexLock lock;
    RValue name{};
    RValueInitConstString(&name, key);
    const DsMapPair* pair = DsMap_FromIndex(map)->Find(&name);
    RValueFree(&name);
    return pair != nullptr ? pair->value.real : -1;
}

void CountData(int32_t subtype, int32_t map)
{
    if (subtype != kNetworkingAsyncSubtype || NumberOf(map, "type") != double(eNetworkEvent_data)) return;
    benchmark::DoNotOptimize(NumberOf(map, "size"));
    delivered.lastSocket = int32_t(NumberOf(map, "id"));
    ++delivered.packets;
}

// Polls the table and delivers the events until `count` data events have come.
void DeliverUntil(int64_t count)
{
    while (delivered.packets < count) {
        NetworkPoll();
        AsyncEvents_Poll(CountData);
    }
}

// A framed server of the table and a client of the table connected to it.
struct FramedPair {
    int32_t serverId = -1;
    int32_t clientId = -1;
    kwSocket* client = nullptr;
    FramedPair()
    {
        serverId = AllocSocketSlot();
        auto* server = new kwServer(false);
        server->SetId(uint32_t(serverId));
        server->Start(eSocketType_tcp, 0, 4, false);
        server->SetId(uint32_t(serverId));
        SocketSlotAt(serverId)->server = server;
        clientId = AllocSocketSlot();
        client = new kwSocket(eSocketType_tcp);
        client->id = uint32_t(clientId);
        client->receiveBuffer.resize(65536);
        SocketSlotAt(clientId)->socket = client;
        client->ConnectWrap("127.0.0.1", server->listener->port, true);
        DeliverUntil(0);
        AsyncEvents_Clear();
    }
    ~FramedPair()
    {
        NetworkShutdown();
        AsyncEvents_Clear();
        Buffer_FreeAll();
    }
    // The server's side of the client's connection.
    kwSocket* Accepted() const
    {
        for (int32_t id = 0; id < kSocketSlotCount; ++id)
            if (SocketSlotAt(id)->inUse && SocketSlotAt(id)->acceptedByServer) return SocketSlotAt(id)->socket;
        return nullptr;
    }
};

// ---- the raw side -----------------------------------------------------------------------------

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A connected pair of non-blocking stream sockets on 127.0.0.1.
struct RawPair {
    int a = -1;
    int b = -1;
    RawPair()
    {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 1);
        socklen_t length = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        a = socket(AF_INET, SOCK_STREAM, 0);
        connect(a, reinterpret_cast<sockaddr*>(&address), sizeof address);
        b = accept(listener, nullptr, nullptr);
        close(listener);
        int one = 1;
        for (int s : {a, b}) {
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fcntl(s, F_SETFL, O_NONBLOCK);
        }
    }
    ~RawPair()
    {
        close(a);
        close(b);
    }
};

// Sends one length-prefixed packet whole, waiting on the socket when the kernel is full.
void RawSend(int s, const std::vector<uint8_t>& packet)
{
    size_t sent = 0;
    while (sent < packet.size()) {
        ssize_t n = send(s, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        pollfd fd{s, POLLOUT, 0};
        poll(&fd, 1, 1000);
    }
}

// Receives until `count` whole packets have come, parsing the 12-byte headers.
struct RawReceiver {
    std::vector<uint8_t> pending;
    int64_t packets = 0;
    void Until(int s, int64_t count)
    {
        uint8_t block[65536];
        while (packets < count) {
            pollfd fd{s, POLLIN, 0};
            poll(&fd, 1, 1000);
            ssize_t n = recv(s, block, sizeof block, 0);
            if (n <= 0) continue;
            pending.insert(pending.end(), block, block + n);
            size_t at = 0;
            while (pending.size() - at >= 12) {
                uint32_t length;
                std::memcpy(&length, pending.data() + at + 8, 4);
                if (pending.size() - at < 12 + size_t(length)) break;
                at += 12 + length;
                ++packets;
            }
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
        }
    }
};

std::vector<uint8_t> RawPacket(size_t payload)
{
    std::vector<uint8_t> packet(12 + payload, 7);
    FramedHeader_Write(packet.data(), uint32_t(payload));
    return packet;
}

// Both sides in paired rounds, a unit of each moving `packets` packets.
void Compare(benchmark::State& state, int64_t packets, const PairedSide& ours, const PairedSide& raw)
{
    const PairedTimes times = PairedRoundsOf(state, ours, raw);
    ReportSpread(state, "vs_raw", RatioSpread(times.a, times.b));
    ReportSideTime(state, "ns_per_packet", times.a, 1e9 / double(packets));
    ReportSideTime(state, "raw_ns_per_packet", times.b, 1e9 / double(packets));
}


// range(0): packets per iteration; range(1): payload bytes.
void FramedThroughput(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const size_t payload = size_t(state.range(1));
    FramedPair ours;
    RawPair raw;
    std::vector<uint8_t> bytes(payload, 7);
    std::vector<uint8_t> packet = RawPacket(payload);
    const PairedSide rawUnits = Repeated([&] {
        RawReceiver receiver;
        for (int64_t sent = 0; sent < count; sent += kBatch) {
            for (int i = 0; i < kBatch && sent + i < count; ++i) RawSend(raw.a, packet);
            receiver.Until(raw.b, std::min(count, sent + kBatch));
        }
    });
    const PairedSide ourUnits = Repeated([&] {
        delivered = {};
        for (int64_t sent = 0; sent < count; sent += kBatch) {
            for (int i = 0; i < kBatch && sent + i < count; ++i) ours.client->SendPacket(bytes.data(), uint32_t(payload));
            DeliverUntil(std::min(count, sent + kBatch));
        }
    });
    Compare(state, count, ourUnits, rawUnits);
}
BENCHMARK(FramedThroughput)->Args({10000, 64})->Args({2000, 4096})->Iterations(1)->Unit(benchmark::kMillisecond);

void FramedLatency(benchmark::State& state)
{
    const int64_t count = state.range(0);
    FramedPair ours;
    kwSocket* accepted = ours.Accepted();
    RawPair raw;
    std::vector<uint8_t> bytes(64, 7);
    std::vector<uint8_t> packet = RawPacket(64);
    const PairedSide rawUnits = Repeated([&] {
        RawReceiver there, back;
        for (int64_t i = 0; i < count; ++i) {
            RawSend(raw.a, packet);
            there.Until(raw.b, i + 1);
            RawSend(raw.b, packet);
            back.Until(raw.a, i + 1);
        }
    });
    const PairedSide ourUnits = Repeated([&] {
        delivered = {};
        for (int64_t i = 0; i < count; ++i) {
            ours.client->SendPacket(bytes.data(), 64);
            DeliverUntil(2 * i + 1);
            accepted->SendPacket(bytes.data(), 64);  // the server's echo from its event
            DeliverUntil(2 * i + 2);
        }
    });
    Compare(state, count, ourUnits, rawUnits);
}
BENCHMARK(FramedLatency)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int64_t FakeNow = 0;

int32_t ReliableSocket()
{
    int32_t id = AllocSocketSlot();
    auto* socket = new kwSocket(eSocketType_udp);
    socket->id = uint32_t(id);
    socket->receiveBuffer.resize(65536);
    socket->CreateHandle();
    socket->Bind(0);
    socket->reliableUdp = true;
    SocketSlotAt(id)->socket = socket;
    return id;
}

uint16_t PortOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

void ReliableUdp(benchmark::State& state)
{
    const int64_t count = state.range(0);
    ReliableUdp_Reset();
    ReliableUdp_SetClock([] { return FakeNow; });
    int32_t sender = ReliableSocket();
    int32_t receiver = ReliableSocket();
    uint16_t receiverPort = PortOf(int(SocketSlotAt(receiver)->socket->handle));
    int rawFrom = socket(AF_INET, SOCK_DGRAM, 0);
    int rawTo = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(0);
    bind(rawTo, reinterpret_cast<sockaddr*>(&to), sizeof to);
    to = Loopback(PortOf(rawTo));
    std::vector<uint8_t> bytes(512, 7);
    uint8_t block[2048];
    const PairedSide rawUnits = Repeated([&] {
        for (int64_t sent = 0; sent < count; sent += kBatch) {
            int64_t batch = std::min<int64_t>(kBatch, count - sent);
            for (int64_t i = 0; i < batch; ++i)
                sendto(rawFrom, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            for (int64_t got = 0; got < batch;)
                if (recvfrom(rawTo, block, sizeof block, MSG_DONTWAIT, nullptr, nullptr) > 0) ++got;
        }
    });
    // The delivered events are cleared after each unit, untimed.
    const PairedSide ourUnits = [&](int64_t units) {
        double seconds = 0;
        for (int64_t unit = 0; unit < units; ++unit) {
            const double start = CpuSeconds();
            delivered = {};
            for (int64_t sent = 0; sent < count; sent += kBatch) {
                int64_t batch = std::min<int64_t>(kBatch, count - sent);
                for (int64_t i = 0; i < batch; ++i) ReliableSend(sender, "127.0.0.1", receiverPort, bytes.data(), 512);
                DeliverUntil(sent + batch);
                FakeNow += 1100000;  // the receiver's acknowledgements go out, and the sender takes them
                ReliableUdp_Tick();
                NetworkPoll();
            }
            seconds += CpuSeconds() - start;
            AsyncEvents_Poll(CountData);
        }
        return seconds;
    };
    Compare(state, count, ourUnits, rawUnits);
    state.counters["queued_after"] = double(ReliableUdp_QueuedResends());
    close(rawFrom);
    close(rawTo);
    NetworkShutdown();
    ReliableUdp_SetClock(nullptr);
    AsyncEvents_Clear();
    Buffer_FreeAll();
}
BENCHMARK(ReliableUdp)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
