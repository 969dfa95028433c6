// One socket of the game's socket table, or one connection a server accepted: a thin object over the
// network layer's IPv4 sockets. It is used only on the main thread, under "SocketMutex".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/websocket/websocket_frame.h"

class kwServer;
class WebSocketClient;
struct SplitPacket;
struct WebSocketUrl;

enum eSocketType : uint32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// The types that send datagrams: UDP and the two raw types, 4 and 5.
inline bool Socket_IsDatagramType(int64_t type) { return type == eSocketType_udp || type == 4 || type == 5; }

// State of a connection a server accepted.
enum eSocketState : uint32_t {
    eSocketState_new = 0,
    eSocketState_greeted = 1,
    eSocketState_connected = 2,
    eSocketState_closed = 3,
    eSocketState_upgrading = 4,
};

// Module settings and the last error, shared by every socket.
struct SocketModule {
    int32_t lastError = 0;             // result of the last connect or address lookup
    uint32_t connectTimeoutMs = 50000;
    bool asyncConnect = false;         // g_network_async_connect
    bool bindAllAddresses = false;     // servers and bound sockets listen on 127.0.0.1 unless set
    const char* broadcastTarget = "255.255.255.255";
};
SocketModule& Sockets();

// A stream's outgoing bytes that the kernel did not take yet are kept in order, up to this much.
constexpr uint64_t kSocketOutgoingLimit = 64ull << 20;

class kwSocket {
public:
    static constexpr int64_t kNoHandle = -1;

    explicit kwSocket(uint32_t type);
    // Adopts a connection a server accepted, with a 4096-byte receive area when asked.
    kwSocket(int64_t acceptedHandle, uint32_t type, bool allocateReceive);
    ~kwSocket();
    kwSocket(const kwSocket&) = delete;
    kwSocket& operator=(const kwSocket&) = delete;

    int32_t Open();
    void CreateHandle();
    // Binds to the local address the module allows (127.0.0.1, or every address) and the port.
    int32_t Bind(uint16_t port);
    int32_t Listen(int32_t backlog);
    int64_t Accept();
    uint32_t BytesAvailable() const;
    // 0 while a connect is under way, 1 once connected, -1 when it failed.
    int32_t PollConnect();
    int64_t Read(void* bytes, uint32_t size);
    // Writes the bytes in order behind any that are still queued: the size when all went or were
    // queued, -1 on a send error or when the queue would pass kSocketOutgoingLimit.
    int64_t Write(const void* bytes, uint32_t size);
    // Sends what is queued as far as the kernel takes it; false on a send error.
    bool FlushOutgoing();
    uint64_t OutgoingQueued() const { return outgoing.size() - outgoingStart; }
    int64_t ReadFrom(void* bytes, uint32_t size, char ipText[64], uint32_t* fromPort);
    // 0 when every byte went, -3 when fewer went, -2 on a send error, -1 when the host is unknown.
    int32_t WriteTo(const char* host, uint32_t toPort, const void* bytes, uint32_t size);
    int32_t Broadcast(uint32_t toPort, const void* bytes, uint32_t size);
    int32_t SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
    int32_t SetHardClose();
    void Close();
    uint32_t GetPeerAddress();
    int32_t RawConnect(const char* host, uint32_t toPort);
    // 0 while fewer than `size` bytes are waiting, 1 when exactly `size` were read, 2 when a read
    // fell short or failed.
    int32_t ReadExact(void* bytes, uint32_t size);
    // One step of the client handshake of a framed stream connection: 0 failed, 1 in progress, 2 done.
    int32_t ProcessVLSHandshake();

    // Connects to a host (or, for a WebSocket socket, a URL) and, when asked, runs the connection
    // handshake: 0 once connected (or, with asynchronous connects, once started), else negative.
    // A synchronous connect lets the game's own servers run while it waits.
    int32_t ConnectWrap(const char* target, uint32_t toPort, bool handshake);
    // The tick's step of an asynchronous connect and its handshake; the outcome is posted once.
    void PollConnection();
    // One WebSocket message (behind a framed header when asked): the size, or -1.
    int64_t SendWebSocket(const uint8_t* bytes, uint32_t size, bool framed, bool isText);
    bool IsWebSocket() const { return type == eSocketType_ws || type == eSocketType_wss; }

    // Reads the bytes waiting on a stream and hands every packet in them to the server when one is
    // given, else to the game. False when nothing could be read (a server's client has gone) or a
    // server's client sent what ends its connection; a table socket sent a packet too large is
    // closed instead.
    bool ReceiveStream(kwServer* receiver);
    // Hands one packet to the game: a data event with a new buffer of the packet's payload.
    void DeliverPacket(const SplitPacket& packet, int32_t messageType);
    // A framed stream send, the 12-byte header before the bytes: size + 12 when all went or were
    // queued, else what Write answered.
    int64_t SendPacket(const uint8_t* bytes, uint32_t size);
    // One unmasked final frame on a connection a WebSocket server accepted; false when it failed.
    bool WriteFrame(uint8_t opcode, const uint8_t* bytes, size_t size);
    // A handshake message or packet of a server to its client: one binary frame on a WebSocket
    // server's connection, plain stream bytes otherwise. False unless all of it went or was queued.
    bool WriteMessage(const uint8_t* bytes, size_t size);
    // Sends the bytes as one datagram, after a framed header when asked: the length sent (header
    // included), or WriteTo's negative result.
    int64_t SendDatagram(const char* host, uint32_t toPort, const uint8_t* bytes, uint32_t size, bool framed);
    // Reads every datagram waiting into the buffer (grown to fit) and hands each to `take`, with its
    // sender in ip and port. The waiting count only sizes the buffer: an empty datagram first in
    // line reads as nothing waiting, and would hold back every datagram behind it; it is consumed
    // and not handed on.
    void TakeDatagrams(std::vector<uint8_t>& buffer, const std::function<void(const uint8_t*, uint32_t)>& take);
    // Hands every datagram waiting to the game, through reliable UDP when it is on.
    void ReceiveDatagram();
    // Hands the bytes of a connection a WebSocket server upgraded through the frame reader; every
    // whole message goes through the packet splitter.
    bool DecodeWebSocketFrames(kwServer* receiver, const uint8_t* bytes, size_t length);

    int64_t handle = kNoHandle;
    int64_t broadcastHandle = kNoHandle;
    uint32_t type = eSocketType_tcp;
    uint32_t ioFlags = 0;
    uint32_t state = eSocketState_new;
    bool isDebugger = false;
    std::array<uint8_t, 4> bindAddress = {127, 0, 0, 1};  // with useBindAddress, where Bind binds
    bool useBindAddress = false;
    bool connecting = false;
    bool handshakeRequired = false;
    bool handshaking = false;
    int32_t handshakeState = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    std::vector<uint8_t> receiveBuffer;
    uint32_t id = 0;
    char ip[64] = {};
    uint32_t port = 0;
    uint32_t otherPort = 0;
    uint32_t receiveTimeout = 120;
    uint32_t sendTimeout = 120;
    std::vector<uint8_t> pending;       // the start of a packet that a receive cut short
    std::vector<uint8_t> pendingFrame;  // a WebSocket upgrade request still being collected
    WebSocketFrameReader wsReader;      // the frames of a WebSocket server's upgraded connection
    kwServer* server = nullptr;         // the server that accepted this socket
    bool dropRequested = false;         // refused at its login or upgrade: its server frees it next
    bool reliableUdp = false;
    bool wsConnecting = false;
    std::string wsProtocol;                    // the sub-protocol a WebSocket connect offers
    std::unique_ptr<WebSocketUrl> url;         // where a WebSocket socket connects
    std::unique_ptr<WebSocketClient> wsClient;
    bool streamRefused = false;         // sent what ends the connection: its server disconnects it next

private:
    void PostConnectOutcome(bool succeeded);
    // A connect is through: the handshake starts, or success is posted when there is none.
    void StartHandshakeOrReport();
    // Takes the WebSocket client's whole messages, each handed on as its first packet.
    bool ReceiveWebSocketMessages();
    // Splits the bytes into packets for the server or the game; false when the server's client
    // claimed a packet too large.
    bool HandPackets(kwServer* receiver, const uint8_t* bytes, size_t length, int32_t messageType);
    bool IsStream() const { return type != eSocketType_udp; }
    int32_t ApplyTimeouts();
    // 1 while a handshake step may still wait for its bytes, 0 (reported) once it has waited too long.
    int32_t HandshakeWaiting(int step) const;
    int32_t ProcessVLSHandshakeData2();

    std::vector<uint8_t> outgoing;
    size_t outgoingStart = 0;
};
