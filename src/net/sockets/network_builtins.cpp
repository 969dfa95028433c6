// The script-facing side of networking. Every builtin runs under "SocketMutex". A script error
// throws once the game has loaded, so where a report and an action go together the action comes
// first; results after a report are seen only while errors are suppressed.
#include "net/sockets/network_builtins.h"

#include "core/builtins/builtin_arguments.h"
#include "core/builtins/builtin_function_table.h"
#include "core/errors/script_error.h"
#include "core/streams/buffer_table.h"
#include "core/text/shared_text.h"
#include "core/values/value_copy.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/network_poll.h"
#include "net/sockets/reliable_udp.h"
#include "net/sockets/socket_table.h"
#include "platform/net/net_socket.h"

#include <cstdio>

namespace {

// Table sockets get 64 KiB to receive into, against the 4096 bytes of an accepted connection.
constexpr uint32_t kTableReceiveSize = 65536;
// These are bits of the options argument of network_send_raw; 0 sets neither.
constexpr int32_t kSendBinary = 1;
constexpr int32_t kSendText = 2;

// The socket a builtin acts on: the slot's socket, or a server's listening socket.
kwSocket* SocketOf(int32_t id)
{
    SocketSlot* slot = SocketSlotAt(id);
    if (slot == nullptr || !slot->inUse) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    // A server's id therefore works in the builtins that use this lookup, which then act on its
    // listener.
    return slot->server != nullptr ? slot->server->listener.get() : nullptr;
}

// A slot that holds a socket of its own, for the connect builtins; reported otherwise.
kwSocket* ConnectSocket(int32_t id)
{
    SocketSlot* slot = SocketSlotAt(id);
    if (slot == nullptr || !slot->inUse || slot->socket == nullptr) {
        ScriptError("Illegal socket index");
        return nullptr;
    }
    return slot->socket;
}

// The buffer's first `size` bytes; null when there is no such buffer or it holds fewer.
const uint8_t* SendBytes(const RValue* args, int32_t bufferArg, int32_t sizeArg, uint32_t* size)
{
    IBuffer* buffer = Buffer_Get(ArgInt32(args, bufferArg));
    int32_t wanted = ArgInt32(args, sizeArg);
    // The negative test must come before the cast, which would turn -1 into 4294967295. The
    // pointer returned is into the buffer itself, so it is good only while the buffer is left
    // alone.
    if (buffer == nullptr || wanted < 0 || wanted > buffer->size) return nullptr;
    *size = uint32_t(wanted);
    return buffer->data;
}

// Takes a slot and puts a new socket in it, giving the slot's index or -1. The caller must hold
// SocketMutex. The type is refused before a slot is taken, so that error leaves the table as it
// was.
int32_t CreateSocket(int32_t type)
{
    if (type == eSocketType_bluetooth) {
        ScriptError("Error: Bluetooth not yet implemented");
        return -1;
    }
    int32_t id = AllocSocketSlot();
    if (id < 0) {
        ScriptError("Cannot allocate any more sockets");
        return -1;
    }
    auto* socket = new kwSocket(uint32_t(type));
    SocketSlotAt(id)->socket = socket;
    // The slot's index is also the id the socket's events report, which is how a script matches an
    // event to its socket.
    socket->id = uint32_t(id);
    socket->receiveBuffer.resize(kTableReceiveSize);
    // A datagram socket can send without connecting, so it needs its handle now.
    if (Socket_IsDatagramType(type)) socket->CreateHandle();
    return id;
}

void F_NetworkCreateSocket(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    // Set beforehand because ScriptError inside CreateSocket may throw past the next line.
    RValueSetReal(&result, -1);
    RValueSetReal(&result, CreateSocket(ArgInt32(args, 0)));
}

void F_NetworkCreateSocketExt(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    int32_t type = ArgInt32(args, 0);
    int32_t port = ArgInt32(args, 1);
    int32_t id = CreateSocket(type);
    if (id < 0) return;
    kwSocket* socket = SocketSlotAt(id)->socket;
    socket->CreateHandle();
    // Type 3 is not bound, so its port argument goes unused. The port is cut to 16 bits: 65616
    // binds 80. A failed bind gives the slot back and leaves -1 as the result.
    if (type != 3 && socket->Bind(uint16_t(port)) != 0) {
        FreeSocketIndex(id);
        return;
    }
    RValueSetReal(&result, id);
}

// Shared by both server builtins, which differ only in the `raw` flag. Every argument check comes
// before the slot is taken, so a refused call has nothing to undo, and -1 is already the result.
void CreateServer(RValue& result, RValue* args, bool raw)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    int32_t type = ArgInt32(args, 0);
    int32_t port = ArgInt32(args, 1);
    int32_t maxClients = ArgInt32(args, 2);
    // From 1 up to and including kMaxClients is accepted.
    if (maxClients > int32_t(kwServer::kMaxClients))
        return ScriptError("Maximum number of clients for server must be less than %d on this platform", int(kwServer::kMaxClients));
    if (maxClients < 1) return ScriptError("Maximum number of clients for server cannot be less than 1");
    if (type == eSocketType_bluetooth) return ScriptError("Error: Bluetooth not yet implemented");
    if (type == eSocketType_wss) return ScriptError("Error: WSS not yet implemented");
    int32_t id = AllocSocketSlot();
    if (id < 0) return ScriptError("Cannot allocate anymore sockets");
    auto* server = new kwServer(raw);
    server->SetId(uint32_t(id));
    // The slot receives the server only after Start succeeds. Until then this function owns it and
    // must delete it on failure and reset the slot by hand.
    if (server->Start(uint32_t(type), uint32_t(port), uint32_t(maxClients), false) != 0) {
        delete server;
        *SocketSlotAt(id) = SocketSlot{};
        return;
    }
    server->SetId(uint32_t(id));
    SocketSlotAt(id)->server = server;
    RValueSetReal(&result, id);
}

void F_NetworkCreateServer(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CreateServer(result, args, false);
}

void F_NetworkCreateServerRaw(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CreateServer(result, args, true);
}

// The result depends on `async`: for socket 7 an asynchronous call answers 7 once started, a
// synchronous one 0 once connected. Failure is -1 for the first and ConnectWrap's negative result
// for the second.
void Connect(RValue& result, RValue* args, bool handshake, bool async)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    int32_t id = ArgInt32(args, 0);
    const char* target = ArgString(args, 1);
    uint32_t port = ArgUInt32(args, 2);
    kwSocket* socket = ConnectSocket(id);
    if (socket == nullptr) return;
    SocketModule& module = Sockets();
    bool wasAsync = module.asyncConnect;
    // The setting is shared by every socket, so it is forced on for this call alone and then put
    // back; otherwise later calls of network_connect would turn asynchronous. Without `async` the
    // module's own setting still decides.
    if (async) module.asyncConnect = true;
    int32_t connected = socket->ConnectWrap(target, port, handshake);
    module.asyncConnect = wasAsync;
    if (async) RValueSetReal(&result, connected >= 0 ? id : -1);
    else RValueSetReal(&result, connected);
}

void F_NetworkConnect(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 3) {
        RValueSetReal(&result, 0);
        return ScriptError("Illegal argument count");
    }
    Connect(result, args, true, false);
}

void F_NetworkConnectRaw(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    kwSocket* socket = ConnectSocket(ArgInt32(args, 0));
    if (socket == nullptr) return;
    const char* target = ArgString(args, 1);
    uint32_t port = ArgUInt32(args, 2);
    // A WebSocket socket needs ConnectWrap to parse its URL and open its client, here without the
    // handshake. Other types go straight to RawConnect, and its result reaches the script
    // unchanged.
    RValueSetReal(&result, socket->IsWebSocket() ? socket->ConnectWrap(target, port, false) : socket->RawConnect(target, port));
}

void F_NetworkConnectAsync(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    if (argc != 3) {
        RValueSetReal(&result, 0);
        return ScriptError("Illegal argument count");
    }
    Connect(result, args, true, true);
}

void F_NetworkConnectRawAsync(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    Connect(result, args, false, true);
}

void F_NetworkSendPacket(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    kwSocket* socket = SocketOf(ArgInt32(args, 0));
    uint32_t size = 0;
    const uint8_t* bytes = SendBytes(args, 1, 2, &size);
    // An unknown socket, a missing buffer or a size beyond the buffer all end here, with -1 and no
    // script error.
    if (socket == nullptr || bytes == nullptr) return;
    // The two paths count differently: 100 bytes sent in full answer 100 on a WebSocket and 112 on
    // a stream, whose result includes the header.
    RValueSetReal(&result, socket->IsWebSocket() ? socket->SendWebSocket(bytes, size, true, false) : socket->SendPacket(bytes, size));
}

void F_NetworkSendRaw(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    int32_t options = argc > 3 ? ArgInt32(args, 3) : 0;
    // Options 3 has both bits and stops here; 4 has neither and is stopped by the range test
    // below. Only 0, 1 and 2 get through both.
    if ((options & kSendBinary) && (options & kSendText))
        return ScriptError("network_send_raw() - Invalid combined use of network_send_binary and network_send_text");
    if (options > 3 || options < 0) return ScriptError("network_send_raw() - Invalid 'options' parameter");
    kwSocket* socket = SocketOf(ArgInt32(args, 0));
    uint32_t size = 0;
    const uint8_t* bytes = SendBytes(args, 1, 2, &size);
    if (socket == nullptr || bytes == nullptr) return;
    if (socket->IsWebSocket()) {
        // With options 0 the message goes out as binary; only the text bit changes that.
        RValueSetReal(&result, socket->SendWebSocket(bytes, size, false, (options & kSendText) != 0));
        return;
    }
    // The option bits do not stop a send on a plain socket: with options 1 the bytes are written,
    // the result is set, and only then is the error raised.
    RValueSetReal(&result, socket->Write(bytes, size));
    if (options & kSendBinary) return ScriptError("network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket");
    if (options & kSendText) return ScriptError("network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket");
}

void F_NetworkSendBroadcast(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    kwSocket* socket = SocketOf(ArgInt32(args, 0));
    // The size is read from args[3], so a call with fewer than four arguments must end before
    // that.
    if (socket == nullptr || argc < 4) return;
    // Tested apart from SendBytes so that a missing buffer is a script error, while a bad size
    // just answers -1.
    if (Buffer_Get(ArgInt32(args, 2)) == nullptr) return ScriptError("Illegal Buffer ID");
    uint32_t size = 0;
    const uint8_t* bytes = SendBytes(args, 2, 3, &size);
    if (bytes == nullptr) return;
    int32_t sent = socket->Broadcast(ArgUInt32(args, 1), bytes, size);
    // Success answers the payload size whatever count Broadcast gave; a negative result passes
    // through.
    RValueSetReal(&result, sent >= 0 ? double(size) : double(sent));
}

void SendUdp(RValue& result, RValue* args, bool framed)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, -1);
    int32_t id = ArgInt32(args, 0);
    kwSocket* socket = SocketOf(id);
    const char* host = ArgString(args, 1);
    uint32_t port = ArgUInt32(args, 2);
    uint32_t size = 0;
    const uint8_t* bytes = SendBytes(args, 3, 4, &size);
    if (socket == nullptr || bytes == nullptr) return;
    // Only framed sends can go through reliable UDP; the raw builtin sends a plain datagram even
    // when it is on. Through SendDatagram, 20 bytes answer 32 when framed and 20 when raw.
    if (framed && socket->reliableUdp) RValueSetReal(&result, double(ReliableSend(id, host, port, bytes, size)));
    else RValueSetReal(&result, double(socket->SendDatagram(host, port, bytes, size, framed)));
}

void F_NetworkSendUdp(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SendUdp(result, args, true);
}

void F_NetworkSendUdpRaw(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    SendUdp(result, args, false);
}

void F_NetworkResolve(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    uint8_t address[4];
    int32_t error = 0;
    char dotted[16] = "";
    if (NetResolve_IPv4(ArgString(args, 0), address, &error))
        std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    else
        Sockets().lastError = error;
    RValueSetString(&result, dotted);
}

void F_NetworkDestroy(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    // The answer is 0 whatever the index was. Sockets and servers share one table, so this builtin
    // takes the id of either.
    RValueSetReal(&result, 0);
    FreeSocketIndex(ArgInt32(args, 0));
}

void F_NetworkSetTimeout(RValue& result, KWObjectBase*, KWObjectBase*, int, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, 0);
    kwSocket* socket = SocketOf(ArgInt32(args, 0));
    if (socket == nullptr) return;
    // The first argument after the id is the receive timeout, the second the send timeout.
    RValueSetReal(&result, socket->SetTimeouts(ArgUInt32(args, 1), ArgUInt32(args, 2)));
}

// Options 0, 1 and 6 change settings shared by all sockets; 2 to 5 act on the slot named by the
// second argument. The argument count varies by option, so each group checks it before reading
// further.
void F_NetworkSetConfig(RValue& result, KWObjectBase*, KWObjectBase*, int argc, RValue* args)
{
    CriticalSectionLock lock(&SocketMutex);
    RValueSetReal(&result, 0);
    int32_t option = argc > 0 ? ArgInt32(args, 0) : -1;
    SocketModule& module = Sockets();
    if ((option == 0 || option == 1 || option == 6) && argc < 2) return;
    if (option >= 2 && option <= 5) {
        if (argc < 2) return;
        SocketSlot* slot = SocketSlotAt(ArgInt32(args, 1));
        if (slot == nullptr || !slot->inUse) return;
        kwSocket* socket = slot->socket;
        // Option 4 also accepts a server, through its listener, and is the one option that answers
        // with the result of a call. It has to come before the null test below, which turns
        // servers away.
        if (option == 4) {
            kwSocket* target = socket != nullptr ? socket : slot->server != nullptr ? slot->server->listener.get() : nullptr;
            if (target != nullptr) RValueSetReal(&result, target->SetHardClose());
            return;
        }
        if (socket == nullptr) {
            if (option == 2) return ScriptError("unable to enable reliable UDP on a server it must be a socket");
            if (option == 3) return ScriptError("unable to disable reliable UDP on a server it must be a socket");
            return ScriptError("unable to set WS Protocol on a server it must be a socket");
        }
        // 2 switches reliable UDP on and 3 switches it off. What remains is 5, the sub-protocol,
        // which must be set before connecting because ConnectWrap passes it on when it opens the
        // client.
        if (option == 2 || option == 3) socket->reliableUdp = option == 2;
        else if (argc > 2) socket->wsProtocol = ArgString(args, 2);
        return;
    }
    switch (option) {
    // Milliseconds. PollConnection reads the setting on every call, so a change also reaches
    // asynchronous connects under way, while a synchronous connect fixes its WebSocket deadline
    // after starting.
    case 0: module.connectTimeoutMs = ArgUInt32(args, 1); return;
    case 1: module.asyncConnect = ArgBool(args, 1); return;
    // Servers and bound sockets made afterwards listen on every local address, not 127.0.0.1 alone.
    case 6: module.bindAllAddresses = ArgBool(args, 1); return;
    default:
        // Set before the report, which may throw.
        RValueSetReal(&result, -1);
        return ScriptError("network_set_config : unknown parameter");
    }
}

}  // namespace

void Network_RegisterBuiltins()
{
    FreeAllSocketSlots();
    Builtin_Register("network_create_socket", F_NetworkCreateSocket, 1);
    Builtin_Register("network_create_socket_ext", F_NetworkCreateSocketExt, 2);
    Builtin_Register("network_create_server", F_NetworkCreateServer, 3);
    Builtin_Register("network_create_server_raw", F_NetworkCreateServerRaw, 3);
    Builtin_Register("network_connect", F_NetworkConnect, 3);
    Builtin_Register("network_connect_raw", F_NetworkConnectRaw, 3);
    Builtin_Register("network_connect_async", F_NetworkConnectAsync, 3);
    Builtin_Register("network_connect_raw_async", F_NetworkConnectRawAsync, 3);
    Builtin_Register("network_send_packet", F_NetworkSendPacket, 3);
    Builtin_Register("network_send_raw", F_NetworkSendRaw, 3);
    Builtin_Register("network_send_broadcast", F_NetworkSendBroadcast, 3);
    Builtin_Register("network_send_udp", F_NetworkSendUdp, 5);
    Builtin_Register("network_send_udp_raw", F_NetworkSendUdpRaw, 5);
    Builtin_Register("network_resolve", F_NetworkResolve, 1);
    Builtin_Register("network_destroy", F_NetworkDestroy, 1);
    Builtin_Register("network_set_timeout", F_NetworkSetTimeout, 3);
    // Registered with -1 because the number of arguments depends on the option; the builtin checks
    // argc itself.
    Builtin_Register("network_set_config", F_NetworkSetConfig, -1);
}
