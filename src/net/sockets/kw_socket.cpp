// Sockets stay non-blocking for their whole life, a synchronously connected one too: a send the
// kernel cannot take at once is queued rather than cut short or left to block the main thread.
#include "net/sockets/kw_socket.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "core/runtime/startup_settings.h"
#include "core/streams/buffer_table.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/network_events.h"
#include "net/sockets/reliable_udp.h"
#include "net/websocket/websocket_client.h"
#include "net/websocket/websocket_url.h"
#include "net/sockets/socket_errors.h"
#include "platform/net/net_socket.h"
#include "platform/system/clock.h"

namespace {

// Only a starting size: ReceiveStream enlarges the buffer when more bytes than this are waiting.
constexpr uint32_t kAcceptedReceiveSize = 4096;

void IPv4Text(const uint8_t address[4], char text[64])
{
    std::snprintf(text, 64, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
}

// The "-networkdebug" trace: per run of up to 16 bytes its offset, the bytes in hex, then each byte
// that is a letter or digit as itself and any other as '.'.
void HexDump(const char* label, const uint8_t* bytes, size_t length)
{
    DebugConsolePrintf("%s", label);
    // The last run is cut at length and not padded: 20 bytes give a row of 16 at offset 0 and a
    // row of 4 at offset 0x10.
    for (size_t run = 0; run < length; run += 16) {
        size_t end = run + 16 < length ? run + 16 : length;
        DebugConsolePrintf("%08x :: ", unsigned(run));
        for (size_t i = run; i < end; ++i) DebugConsolePrintf(" %02x", bytes[i]);
        DebugConsolePrintf("\t");
        for (size_t i = run; i < end; ++i) DebugConsolePrintf(" %c", std::isalnum(bytes[i]) ? char(bytes[i]) : '.');
        DebugConsolePrintf("\n");
    }
}

}  // namespace

SocketModule& Sockets()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    // The settings and lastError in it are shared by every socket.
    static SocketModule module;
    return module;
}

// No handle is opened here; Open, CreateHandle or RawConnect does that. The shared lastError is
// cleared, so creating a socket also forgets an error left by another one.
kwSocket::kwSocket(uint32_t socketType) : type(socketType)
{
    Sockets().lastError = 0;
}

// Takes over acceptedHandle, which the destructor closes, and sets no options on it. Without
// allocateReceive the receive buffer stays empty, and ReceiveStream then returns false for a plain
// stream without reading.
kwSocket::kwSocket(int64_t acceptedHandle, uint32_t socketType, bool allocateReceive)
    : handle(acceptedHandle), type(socketType)
{
    Sockets().lastError = 0;
    if (allocateReceive) receiveBuffer.resize(kAcceptedReceiveSize);
}

kwSocket::~kwSocket()
{
    // Reset by hand so that the WebSocket client goes while the handle is still open; as a member
    // it would otherwise outlive this body and the Close in it.
    wsClient.reset();
    Close();
    // Close does not touch the broadcast socket, so it lives until here.
    if (broadcastHandle != kNoHandle) NetSocket_Close(int(broadcastHandle));
}

// Needs an open handle. A failure on the receive timeout is returned at once and leaves the send
// timeout unset.
int32_t kwSocket::ApplyTimeouts()
{
    int32_t result = NetSocket_SetOption(int(handle), NetOption::ReceiveTimeout, int32_t(receiveTimeout));
    if (result == 0) result = NetSocket_SetOption(int(handle), NetOption::SendTimeout, int32_t(sendTimeout));
    return result;
}

// Returns 0 or the first failing result. A handle made earlier by CreateHandle is kept and only
// gets its options here. When an option fails the handle stays open, and Close or the destructor
// releases it.
int32_t kwSocket::Open()
{
    bool stream = type == eSocketType_tcp || type == eSocketType_ws || type == eSocketType_wss;
    if (!stream && type != eSocketType_udp) return -1;
    if (handle == kNoHandle) {
        handle = stream ? NetSocket_OpenStream(4) : NetSocket_OpenDatagram();
        if (handle < 0) {
            // Every check elsewhere compares with kNoHandle, so any negative result is turned into
            // that one value.
            handle = kNoHandle;
            DebugConsolePrintf("Error: Can't create socket\n");
            return -1;
        }
    }
    if (stream) {
        // Turns off the delay TCP may add to gather small writes, so short packets leave promptly.
        int32_t result = NetSocket_SetOption(int(handle), NetOption::NoDelay, 1);
        if (result != 0) {
            DebugConsolePrintf("Error (0x%8x): Could not set socket option\n", unsigned(NetError_Last()));
            return result;
        }
        result = NetSocket_SetOption(int(handle), NetOption::HardClose, isDebugger ? 1 : 0);
        if (result != 0) {
            DebugConsolePrintf("Error (0x%08x): Could not set socket option\n", unsigned(NetError_Last()));
            return result;
        }
    }
    // A failure here is only reported; Open carries on and its result comes from the timeouts.
    if (NetSocket_SetNonBlocking(int(handle), true) != 0) DebugConsolePrintf("Error: Can't put socket into ASYNC mode\n");
    return ApplyTimeouts();
}

// Makes the handle without options or a console line. Any type but udp gets a stream handle, and a
// failure shows only in handle still being kNoHandle.
void kwSocket::CreateHandle()
{
    if (handle != kNoHandle) return;
    handle = type == eSocketType_udp ? NetSocket_OpenDatagram() : NetSocket_OpenStream(4);
    if (handle < 0) handle = kNoHandle;
}

int32_t kwSocket::Bind(uint16_t localPort)
{
    static constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
    static constexpr uint8_t kAnyAddress[4] = {0, 0, 0, 0};
    // The socket's own bindAddress wins, then the module's bindAllAddresses; with neither set the
    // socket is reachable from this machine only.
    const uint8_t* address = useBindAddress ? bindAddress.data() : Sockets().bindAllAddresses ? kAnyAddress : kLoopback;
    int32_t result = NetSocket_BindIPv4(int(handle), address, localPort);
    // A datagram socket does not retry: SO_REUSEADDR would let it share a port another socket holds.
    if (result == 0 || type == eSocketType_udp) {
        if (result != 0) DebugConsolePrintf("Error (0x%8x): Can't bind port\n", unsigned(NetError_Last()));
        return result;
    }
    DebugConsolePrintf("Error (0x%8x): Can't bind port\n", unsigned(NetError_Last()));
    DebugConsolePrintf("Setting SO_REUSEADDR and retrying...");
    // The result of setting the option is not checked, since the second bind decides what Bind
    // returns.
    NetSocket_SetOption(int(handle), NetOption::ReuseAddress, 1);
    result = NetSocket_BindIPv4(int(handle), address, localPort);
    if (result != 0) DebugConsolePrintf("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", unsigned(NetError_Last()));
    return result;
}

int32_t kwSocket::Listen(int32_t backlog)
{
    int32_t result = NetSocket_Listen(int(handle), backlog);
    if (result != 0) DebugConsolePrintf("Error: Can't listen to socket\n");
    return result;
}

int64_t kwSocket::Accept()
{
    int accepted = NetSocket_Accept(int(handle));
    if (accepted < 0) {
        Winsock_ReportLastError();
        return kNoHandle;
    }
    // The caller now owns this handle and must pass it to a socket or close it.
    return accepted;
}

// A closed socket reports 0, so callers that ask here first stop before they use a missing handle.
uint32_t kwSocket::BytesAvailable() const
{
    return handle == kNoHandle ? 0 : NetSocket_BytesAvailable(int(handle));
}

// Returns 0 while the connect is pending, 1 once connected and -1 when it failed. The wait has a
// zero timeout, so this can be called every frame.
int32_t kwSocket::PollConnect()
{
    uint32_t ready = NetSocket_Wait(int(handle), NetWait_Write, -1, 0);
    if (ready == 0) return 0;
    // Being ready does not prove success, so the connect's own result decides between 1 and -1.
    return NetSocket_ConnectResult(int(handle)) == 0 ? 1 : -1;
}

// One receive, which may return fewer bytes than size; ReadExact is the method that insists on a
// full count.
int64_t kwSocket::Read(void* bytes, uint32_t size)
{
    if (handle == kNoHandle) return -1;
    return NetSocket_Receive(int(handle), bytes, size);
}

// Sends queued bytes from outgoingStart on until the queue is empty or the kernel takes no more.
// True therefore does not mean empty: OutgoingQueued tells what is left. False means the send
// failed for another reason.
bool kwSocket::FlushOutgoing()
{
    while (outgoingStart < outgoing.size()) {
        int64_t sent = NetSocket_Send(int(handle), outgoing.data() + outgoingStart, outgoing.size() - outgoingStart);
        if (sent < 0) {
            // 10035 is Winsock's "would block" code: the rest stays queued for a later call.
            if (NetError_Last() == 10035) break;
            return false;
        }
        // Moves a cursor instead of erasing from the front: if 600 of 1000 bytes go, the next send
        // starts at 600 with 400 left. The storage is cleared once everything has gone.
        outgoingStart += size_t(sent);
    }
    if (outgoingStart == outgoing.size()) {
        outgoing.clear();
        outgoingStart = 0;
    }
    return true;
}

// Returns size once all bytes are sent or queued, so success means accepted and not yet delivered.
// Returns -1 for a closed socket, a failed send or a full queue.
int64_t kwSocket::Write(const void* bytes, uint32_t size)
{
    if (handle == kNoHandle) return -1;
    if (!FlushOutgoing()) return -1;
    // Refused whole before anything goes, so the stream is never cut inside a packet.
    if (OutgoingQueued() + size > kSocketOutgoingLimit) {
        DebugConsolePrintf("Socket(%u): outgoing queue full, send refused\n", id);
        return -1;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    uint32_t sentNow = 0;
    // Direct sending is allowed only with an empty queue; otherwise these bytes would overtake
    // older ones and scramble the stream.
    if (OutgoingQueued() == 0) {
        int64_t sent = NetSocket_Send(int(handle), bytes, size);
        if (sent < 0 && NetError_Last() != 10035) return -1;
        if (sent > 0) sentNow = uint32_t(sent);
    }
    // Queues what the kernel left: with size 1000 and 600 sent, the last 400 are appended and 1000
    // is still returned. After a would-block, sentNow is 0 and the whole packet is queued.
    outgoing.insert(outgoing.end(), first + sentNow, first + size);
    return size;
}

// On a negative result ipText and fromPort keep their old values. An empty datagram returns 0 and
// does set them.
int64_t kwSocket::ReadFrom(void* bytes, uint32_t size, char ipText[64], uint32_t* fromPort)
{
    uint8_t from[4] = {};
    uint16_t senderPort = 0;
    int64_t got = NetSocket_ReceiveFrom(int(handle), bytes, size, from, &senderPort);
    if (got >= 0) {
        IPv4Text(from, ipText);
        *fromPort = senderPort;
    }
    return got;
}

// Returns 0 when the whole datagram went, -1 when the host did not resolve, -2 when the send
// failed and -3 when fewer bytes were sent. It does not return a byte count; SendDatagram works
// that out.
int32_t kwSocket::WriteTo(const char* host, uint32_t toPort, const void* bytes, uint32_t size)
{
    uint8_t address[4];
    int32_t error = 0;
    if (!NetResolve_IPv4(host, address, &error)) {
        Sockets().lastError = error;
        return -1;  // the resolver's own code is not negative, and would read as bytes sent
    }
    int64_t sent = NetSocket_SendToIPv4(int(handle), address, uint16_t(toPort), bytes, size);
    if (sent < 0) {
        Winsock_ReportLastError();
        return -2;
    }
    return sent == int64_t(size) ? 0 : -3;
}

// Uses a datagram socket of its own, opened on first use and kept, so a stream socket can
// broadcast too. Results are those of WriteTo, with -1 also covering a socket that could not be
// created.
int32_t kwSocket::Broadcast(uint32_t toPort, const void* bytes, uint32_t size)
{
    if (broadcastHandle == kNoHandle) {
        int created = NetSocket_OpenDatagram();
        if (created < 0) return -1;
        NetSocket_SetOption(created, NetOption::Broadcast, 1);
        broadcastHandle = created;
    }
    uint8_t address[4];
    int32_t error = 0;
    if (!NetResolve_IPv4(Sockets().broadcastTarget, address, &error)) return -1;
    int64_t sent = NetSocket_SendToIPv4(int(broadcastHandle), address, uint16_t(toPort), bytes, size);
    if (sent < 0) {
        Winsock_ReportLastError();
        return -2;
    }
    return sent == int64_t(size) ? 0 : -3;
}

int32_t kwSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs)
{
    // Stored before they are applied, because Open applies the stored values again to the handle
    // it sets up.
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    return ApplyTimeouts();
}

// Call it after Open or RawConnect: both set this option again from isDebugger and would undo it
// for any other socket.
int32_t kwSocket::SetHardClose()
{
    int32_t result = NetSocket_SetOption(int(handle), NetOption::HardClose, 1);
    if (result != 0) DebugConsolePrintf("Error (0x%08x): Could not set socket option\n", unsigned(NetError_Last()));
    return result;
}

// May be called repeatedly. Bytes still queued are discarded, so a handle opened later does not
// begin with the tail of an old packet.
void kwSocket::Close()
{
    if (handle == kNoHandle) return;
    NetSocket_Close(int(handle));
    handle = kNoHandle;
    outgoing.clear();
    outgoingStart = 0;
}

// Stores the peer's address in ip and its port in otherPort, and returns the port. On failure it
// returns 0 and leaves both members as they were.
uint32_t kwSocket::GetPeerAddress()
{
    uint8_t address[4] = {};
    uint16_t peerPort = 0;
    if (!NetSocket_PeerIPv4(int(handle), address, &peerPort)) return 0;
    IPv4Text(address, ip);
    otherPort = peerPort;
    return peerPort;
}

// Returns 0 or -1. With asyncConnect set, 0 means only that the connect has started: connecting is
// set and PollConnect tells the outcome. Otherwise the call waits up to connectTimeoutMs, and 0
// means connected.
int32_t kwSocket::RawConnect(const char* host, uint32_t toPort)
{
    SocketModule& module = Sockets();
    uint8_t address[4];
    int32_t error = 0;
    if (!NetResolve_IPv4(host, address, &error)) {
        module.lastError = error;
        return -1;
    }
    // DeliverPacket reports this address and port with each packet of the connection.
    IPv4Text(address, ip);
    port = toPort;
    if (handle == kNoHandle) {
        handle = NetSocket_OpenStream(4);
        if (handle < 0) {
            handle = kNoHandle;
            DebugConsolePrintf("Error: Can't create socket\n");
            return -1;
        }
    }
    NetSocket_SetOption(int(handle), NetOption::NoDelay, 1);
    // Only a debugger connection closes hard: anyone else's last sends must still reach the peer.
    if (NetSocket_SetOption(int(handle), NetOption::HardClose, isDebugger ? 1 : 0) != 0)
        DebugConsolePrintf("Error (0x%08x): Could not set socket option\n", unsigned(NetError_Last()));
    if (NetSocket_SetNonBlocking(int(handle), true) != 0)
        DebugConsolePrintf("ioctlsocket failed with error: %ld\n", long(NetError_Last()));

    int32_t result = NetSocket_StartConnect(int(handle), NetAddress_FromIPv4(address, uint16_t(toPort)));
    module.lastError = result;
    // A non-blocking connect normally answers 10035, meaning under way, so that code counts as a
    // start and not as a failure.
    if (result != 0 && result != 10035) {
        DebugConsolePrintf("Error (0x%8x): Could not set socket option\n", unsigned(result));
        Close();
        return -1;
    }
    module.lastError = 0;
    connectStart = MicrosecondClock();
    if (module.asyncConnect) {
        connecting = true;
        return 0;
    }
    // The handle is non-blocking even here, so the waiting is done by this call, which also limits
    // how long it lasts.
    uint32_t ready = NetSocket_Wait(int(handle), NetWait_Read | NetWait_Write, -1, int(module.connectTimeoutMs));
    if (ready != 0 && NetSocket_ConnectResult(int(handle)) == 0) return 0;
    DebugConsolePrintf(ready != 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    // Frees the handle and resets it to kNoHandle, so another RawConnect starts with a fresh
    // socket.
    Close();
    module.lastError = -1;
    return -1;
}

// Returns 0 when the data is not there yet, 1 when exactly size bytes were read and 2 on a wrong
// length or failed read.
int32_t kwSocket::ReadExact(void* bytes, uint32_t size)
{
    if (wsClient) {
        // A WebSocket client's handshake messages are whole messages of their own.
        const uint8_t* message = nullptr;
        size_t length = 0;
        bool isText = false;
        if (!wsClient->Receive(&message, &length, &isText)) return 0;
        if (length != size) return 2;
        std::memcpy(bytes, message, size);
        return 1;
    }
    // Nothing is taken until all of it has arrived, so no partial state is needed between calls. A
    // closed handle also reads as "not yet", and the handshake then ends by its timeout.
    if (BytesAvailable() < size) return 0;
    return Read(bytes, size) == int64_t(size) ? 1 : 2;
}

// Returns the handshake's own codes: 1 to keep waiting, 0 when the step took too long. The clock
// is in microseconds and the division rounds down: with a limit of 5000 ms, 5,000,999 still waits
// and 5,001,000 fails.
int32_t kwSocket::HandshakeWaiting(int step) const
{
    int64_t now = MicrosecondClock();
    if ((now - handshakeStart) / 1000 <= int64_t(Sockets().connectTimeoutMs)) return 1;
    DebugConsolePrintf("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", int(id), step,
                       (long long)handshakeStart, (long long)now);
    return 0;
}

// Called again and again until it returns something other than 1: 0 is failure, 2 is completion.
// handshakeState goes from 0 (start the clock) to 1 (await the greeting, answer with the login) to
// 3 (await the reply). The first call reads nothing.
int32_t kwSocket::ProcessVLSHandshake()
{
    if (handshakeState == 0) {
        handshakeStart = MicrosecondClock();
        if (!handshakeRequired) {
            DebugConsolePrintf("ProcessVLSHandshake shouldn't happen %d\n", int(id));
            return 2;
        }
        DebugConsolePrintf("Starting VLS handshake for socket(%d) at t=%lld\n", int(id), (long long)handshakeStart);
        handshakeState = 1;
        return 1;
    }
    if (handshakeState == 3) return ProcessVLSHandshakeData2();
    if (handshakeState != 1) return 1;

    uint8_t greeting[kHandshakeGreetingSize];
    int32_t read = ReadExact(greeting, sizeof greeting);
    if (read == 0) return HandshakeWaiting(1);
    if (read != 1 || std::memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0) {
        DebugConsolePrintf("Socket(%d): Handshake step 1 failed (format mismatch).\n", int(id));
        return 0;
    }
    uint8_t login[kLoginSize];
    Login_Write(login);
    if (!WriteMessage(login, sizeof login)) {
        DebugConsolePrintf("Socket(%d): Handshake step 1 failed (format mismatch).\n", int(id));
        return 0;
    }
    DebugConsolePrintf("Socket(%d): Handshake step 1 completed.\n", int(id));
    // Restarts the clock, so the reply gets a full timeout of its own.
    handshakeStart = MicrosecondClock();
    handshakeState = 3;
    return 1;
}

// Completion leaves handshakeState at 3, so the caller must stop calling once it gets 2; a further
// call would take the next bytes for another reply.
int32_t kwSocket::ProcessVLSHandshakeData2()
{
    uint8_t reply[kReplySize];
    int32_t read = ReadExact(reply, sizeof reply);
    if (read == 0) return HandshakeWaiting(2);
    if (read != 1) {
        DebugConsolePrintf("Socket(%d): Handshake step 2 failed (format mismatch).\n", int(id));
        return 0;
    }
    uint32_t words[3];
    for (int i = 0; i < 3; ++i)
        words[i] = LittleEndian_Read<uint32_t>(reply + 4 * i);
    if (words[0] != kReplyWords[0] || words[1] != kReplyWords[1] || words[2] != kReplyWords[2]) {
        DebugConsolePrintf("ProcessVLSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int(words[0]), int(words[1]),
                           int(words[2]));
        DebugConsolePrintf("Socket(%d): Handshake step 2 failed (format mismatch).\n", int(id));
        return 0;
    }
    DebugConsolePrintf("ProcessVLSHandshakeData2 returning true %d\n", int(id));
    DebugConsolePrintf("Socket(%d): Handshake completed.\n", int(id));
    return 2;
}

// Does one read and routes it by role: a WebSocket client's messages, frames from a server's
// upgraded client, or plain packets. False covers an empty socket as well as a failed read or
// refused data, so it does not by itself mean the connection ended.
bool kwSocket::ReceiveStream(kwServer* receiver)
{
    if (IsWebSocket() && server == nullptr) return ReceiveWebSocketMessages();
    if (receiveBuffer.empty()) return false;
    uint32_t available = BytesAvailable();
    if (available == 0) return false;
    // Makes the whole waiting amount fit in one read, with room to spare: 5000 bytes waiting on a
    // 4096-byte buffer give it 21384.
    if (available > receiveBuffer.size()) receiveBuffer.resize(size_t(available) + 16384);
    int64_t got = Read(receiveBuffer.data(), available);
    if (got <= 0) return false;
    // While the state is still upgrading the bytes are not frames yet, so they skip the frame
    // decoder.
    if (server != nullptr && type == eSocketType_ws && state != eSocketState_upgrading)
        return DecodeWebSocketFrames(receiver, receiveBuffer.data(), size_t(got));
    return HandPackets(receiver, receiveBuffer.data(), size_t(got), eNetworkMessage_none);
}

bool kwSocket::HandPackets(kwServer* receiver, const uint8_t* bytes, size_t length, int32_t messageType)
{
    SplitResult result = SplitPackets(pending, bytes, length, [&](const SplitPacket& packet) {
        // Handling one packet can set either flag; the remaining packets of the same receive are
        // then skipped, not handed to a connection that is being given up.
        if (dropRequested || streamRefused) return;
        if (receiver != nullptr) receiver->OnData(this, packet, messageType);
        else DeliverPacket(packet, messageType);
    });
    if (streamRefused) return false;
    if (!result.refused) return true;
    // With a server the refusal is passed up as false for the caller to act on. Without one the
    // socket closes itself below and returns true, as the matter is settled.
    if (receiver != nullptr) return false;
    DebugConsolePrintf("Socket(%d): packet of %u bytes refused\n", int(id), unsigned(result.refusedLength));
    Close();
    return true;
}

bool kwSocket::DecodeWebSocketFrames(kwServer* receiver, const uint8_t* bytes, size_t length)
{
    wsReader.Feed(bytes, length);
    WebSocketEvent event;
    // dropRequested is tested before each event, so frames that arrived together with the one that
    // caused the drop are not handled.
    while (!dropRequested && wsReader.Next(&event)) {
        switch (event.kind) {
        case WebSocketEvent::Message: {
            // Plain streams pass eNetworkMessage_none; only here does the receiver learn whether
            // the sender marked the message as text or binary.
            int32_t messageType = event.isText ? eNetworkMessage_text : eNetworkMessage_binary;
            if (!HandPackets(receiver, event.payload.data(), event.payload.size(), messageType)) return false;
            break;
        }
        // The WebSocket protocol requires a pong to carry the ping's payload back unchanged.
        case WebSocketEvent::Ping: WriteFrame(WebSocketOp_Pong, event.payload.data(), event.payload.size()); break;
        case WebSocketEvent::Pong: break;
        case WebSocketEvent::Close:
            // Answered with its status; the client's close of the stream then ends the connection.
            if (event.closeStatus >= 0) DebugConsolePrintf("Socket(%d): Connection closed, error code %d.\n", int(id), int(event.closeStatus));
            else DebugConsolePrintf("Socket(%d): Connection closed, no error.\n", int(id));
            // A close payload starts with a two-byte status. Only those bytes are echoed, without
            // any reason text, and a close without a status gets an empty answer.
            WriteFrame(WebSocketOp_Close, event.payload.data(), event.closeStatus >= 0 ? 2 : 0);
            break;
        case WebSocketEvent::Failure:
            if (event.failure == "unknown opcode")
                DebugConsolePrintf("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", int(id),
                                   int(event.opcode), unsigned(event.frameHeader), int(event.bytesLeft));
            else
                DebugConsolePrintf("Socket(%d): WebSocket frame refused (%s).\n", int(id), event.failure.c_str());
            return false;
        }
    }
    return true;
}

// Copies the payload into a new buffer, so the event does not depend on receive storage. The
// buffer is not freed here; its number travels with the event. A packet with an empty payload
// still posts an event.
void kwSocket::DeliverPacket(const SplitPacket& packet, int32_t messageType)
{
    if (Startup.networkDebug) HexDump("RCV : ", packet.bytes, packet.length);
    uint32_t size = packet.PayloadLength();
    int32_t buffer = Buffer_Create(int32_t(size), BufferKind_Fixed, 1);
    IBuffer* payload = Buffer_Get(buffer);
    if (payload == nullptr) return;
    if (size > 0) std::memcpy(payload->data, packet.Payload(), size);
    payload->usedSize = int32_t(size);
    PostNetworkDataEvent(int32_t(id), buffer, size, ip, port, messageType);
}

// Header and payload go out in one Write, so they are accepted or refused together. The result
// counts the header too: a payload of 100 bytes returns 100 plus kFramedHeaderSize, or -1.
int64_t kwSocket::SendPacket(const uint8_t* bytes, uint32_t size)
{
    if (Startup.networkDebug) HexDump("WRI : ", bytes, size);
    std::vector<uint8_t> framed(size_t(size) + kFramedHeaderSize);
    FramedHeader_Write(framed.data(), size);
    if (size > 0) std::memcpy(framed.data() + kFramedHeaderSize, bytes, size);
    return Write(framed.data(), uint32_t(framed.size()));
}

bool kwSocket::WriteFrame(uint8_t opcode, const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> frame;
    WebSocketFrame_Append(&frame, opcode, bytes, size, false);
    return Write(frame.data(), uint32_t(frame.size())) == int64_t(frame.size());
}

// Sends through whichever layer the connection uses: the socket's own WebSocket client, a binary
// frame to a server's WebSocket client, or the bare bytes. No packet header is added, which is why
// the handshake login goes this way and not through SendPacket.
bool kwSocket::WriteMessage(const uint8_t* bytes, size_t size)
{
    if (wsClient) return wsClient->Send(bytes, size, false);
    if (server != nullptr && type == eSocketType_ws) return WriteFrame(WebSocketOp_Binary, bytes, size);
    return Write(bytes, uint32_t(size)) == int64_t(size);
}

int64_t kwSocket::SendDatagram(const char* host, uint32_t toPort, const uint8_t* bytes, uint32_t size, bool framed)
{
    // One send makes one datagram, so header and payload must be joined in a single block first.
    std::vector<uint8_t> staged(size_t(size) + (framed ? kFramedHeaderSize : 0));
    uint8_t* payload = staged.data();
    if (framed) {
        FramedHeader_Write(payload, size);
        payload += kFramedHeaderSize;
    }
    if (size > 0) std::memcpy(payload, bytes, size);
    int32_t result = WriteTo(host, toPort, staged.data(), uint32_t(staged.size()));
    // WriteTo reports 0 for success, so the byte count, header included, is supplied here; its
    // negative codes pass through.
    return result < 0 ? result : int64_t(staged.size());
}

// Takes datagrams until ReadFrom returns a negative result, which on a non-blocking socket is also
// how "nothing waiting" shows. The bytes given to take are valid only during that call, as the
// next datagram overwrites them.
void kwSocket::TakeDatagrams(std::vector<uint8_t>& buffer, const std::function<void(const uint8_t*, uint32_t)>& take)
{
    if (handle == kNoHandle || buffer.empty()) return;
    for (;;) {
        // Grows in steps of 32768 until the waiting amount fits: 70000 bytes on a 65536-byte
        // buffer make it 98304.
        uint32_t available = BytesAvailable();
        while (available > buffer.size()) buffer.resize(buffer.size() + 32768);
        uint32_t fromPort = 0;
        int64_t got = ReadFrom(buffer.data(), uint32_t(buffer.size()), ip, &fromPort);
        if (got < 0) return;
        // An empty datagram is consumed and skipped, and must not end the loop while others may be
        // waiting.
        if (got == 0) continue;
        // Set before take runs, because the callback reads ip and port as the sender of this
        // datagram.
        port = fromPort;
        take(buffer.data(), uint32_t(got));
    }
}

void kwSocket::ReceiveDatagram()
{
    TakeDatagrams(receiveBuffer, [&](const uint8_t* bytes, uint32_t length) {
        if (reliableUdp) {
            // The result is the offset where the payload begins, or negative when there is nothing
            // to deliver. With start 12 and length 112, the packet delivered is the 100 bytes from
            // offset 12.
            int64_t start = ReliableReceive(int32_t(id), bytes, length, ip, port);
            if (start < 0) return;
            bytes += start;
            length -= uint32_t(start);
        }
        DeliverPacket(DatagramPacket(bytes, length), eNetworkMessage_none);
    });
}
