// The server's side of the connection handshake and of the WebSocket upgrade. A client refused at
// either is only marked while its packets are being handed on; ServeClient frees it afterwards.
#include "net/sockets/kw_server.h"

#include "core/collections/little_endian.h"
#include "core/consoles/console.h"
#include "net/sockets/framed_packets.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/network_events.h"
#include "net/sockets/socket_errors.h"
#include "net/sockets/socket_table.h"
#include "net/websocket/websocket_upgrade.h"
#include "platform/net/net_socket.h"

#include <cstring>
#include <string>

// One set of hooks serves every server in the process and is created on first use. The callers
// below test each hook for null, so an unset one is skipped; without acceptLogin the login words
// alone decide.
DebuggerServerHooks& DebuggerHooks()
{
    static DebuggerServerHooks hooks;
    return hooks;
}

kwServer::kwServer(bool raw) : receiveBuffer(65536), isRaw(raw) {}

kwServer::~kwServer() = default;

// Opens and binds the listener and, for stream types, listens on it. Returns 0 on success, -1 for
// a refused type or a socket that can't be opened, or else the code of the failed bind or listen.
// Those failures after its creation reset the listener, which turns Poll into a no-op.
int32_t kwServer::Start(uint32_t socketType, uint32_t port, uint32_t clientLimit, bool debugger)
{
    maxClients = clientLimit;
    type = socketType;
    if (type >= 8 || type == eSocketType_bluetooth) return -1;
    isDatagram = type == eSocketType_udp || type == 4 || type == 5;
    listener = std::make_unique<kwSocket>(type);
    listener->isDebugger = debugger;
    if (useBindAddress) {
        listener->bindAddress = bindAddress;
        listener->useBindAddress = true;
    }
    listener->Open();
    if (listener->handle == kwSocket::kNoHandle) {
        DebugConsolePrintf("Error: Can't open main server socket\n");
        listener.reset();
        return -1;
    }
    int32_t result = listener->Bind(uint16_t(port));
    if (result != 0) {
        DebugConsolePrintf("cannot bind port ");
        listener.reset();
        return result;
    }
    if (!isDatagram) {
        result = listener->Listen(5);
        if (result != 0) {
            DebugConsolePrintf("cannot listen on selected port");
            listener.reset();
            return result;
        }
    }
    // The port the system chose when asked for any.
    uint8_t address[4];
    uint16_t bound = uint16_t(port);
    if (NetSocket_LocalIPv4(int(listener->handle), address, &bound)) listener->port = bound;
    else listener->port = port;
    listener->id = id;
    clients = {};
    // The listener sits in the client set so that one readiness check covers it and the clients;
    // AcceptAndReceive tells it apart by its pointer.
    clients[0] = listener.get();
    return 0;
}

void kwServer::Poll()
{
    if (!listener) return;
    if (isDatagram) ReceiveDatagrams();
    else AcceptAndReceive();
}

void kwServer::AcceptAndReceive()
{
    CriticalSectionLock lock(&SocketMutex);
    // The set as it stands: clients accepted or freed during the walk wait for the next poll.
    std::array<kwSocket*, kClientSetCapacity> ready = {};
    std::array<int, kClientSetCapacity> handles = {};
    size_t count = 0;
    for (kwSocket* entry : clients) {
        if (entry == nullptr || entry->handle == kwSocket::kNoHandle) continue;
        // Empty entries and closed sockets are left out, so ready, handles and readable share one
        // index, which is not the index in clients.
        ready[count] = entry;
        handles[count] = int(entry->handle);
        ++count;
    }
    bool readable[kClientSetCapacity] = {};
    // A negative result is an error and gets reported; 0 means that nothing can be read yet.
    int32_t marked = NetSocket_PollReadable(handles.data(), count, readable);
    if (marked < 0) Winsock_ReportLastError();
    if (marked <= 0) return;
    for (size_t i = 0; i < count; ++i) {
        if (!readable[i]) continue;
        if (ready[i] == listener.get()) Accept();
        else ServeClient(ready[i]);
    }
}

void kwServer::Accept()
{
    int64_t handle = listener->Accept();
    if (handle == kwSocket::kNoHandle) return;
    auto* client = new kwSocket(handle, type, true);
    client->server = this;
    // A slot of -1 means none was taken. Debugger clients are accepted without one, so they are
    // freed with delete, while the others go through FreeSocket.
    int32_t slot = -1;
    bool accepted = false;
    if (clientCount < maxClients) {
        if (listener->isDebugger) {
            client->isDebugger = true;
            accepted = true;
        } else if ((slot = AllocSocketSlot()) >= 0) {
            SocketSlot* taken = SocketSlotAt(slot);
            taken->acceptedByServer = true;
            taken->socket = client;
            accepted = true;
        }
    }
    // Reached when the client limit is met or no slot is free. The client is in neither the set
    // nor the slot table yet, so after the farewell a plain delete is enough.
    if (!accepted) {
        client->GetPeerAddress();
        DebugConsolePrintf("Client Refused: %s\n", client->ip);
        if (client->Write(kFarewell, sizeof kFarewell) != int64_t(sizeof kFarewell) || client->OutgoingQueued() != 0)
            DebugConsolePrintf("send error");
        delete client;
        return;
    }
    // Counting and inserting come before the greeting, because a failed send ends in Drop, whose
    // RemoveClient takes both back.
    ++clientCount;
    InsertClient(client);
    client->GetPeerAddress();
    DebugConsolePrintf("Client(%d) Connected: %s\n", int(slot), client->ip);
    client->port = listener->port;
    if (slot >= 0) client->id = uint32_t(slot);
    // A framed client is only greeted here; its connect event waits until OnData has matched the
    // login. A raw client has no handshake and counts as connected at once.
    if (!isRaw && type != eSocketType_ws) {
        client->state = eSocketState_greeted;
        if (!client->WriteMessage(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), kHandshakeGreetingSize)) {
            DebugConsolePrintf("send error");
            Drop(client);
            return;
        }
    }
    // A WebSocket server's client is told of only once its upgrade is done.
    if (type == eSocketType_ws) client->state = eSocketState_upgrading;
    else if (isRaw) Connected(client);
}

void kwServer::ReceiveDatagrams()
{
    CriticalSectionLock lock(&SocketMutex);
    // Datagrams have no client sockets: the listener itself is passed to OnData as the client.
    listener->TakeDatagrams(receiveBuffer, [&](const uint8_t* bytes, uint32_t length) {
        listener->otherPort = listener->port;
        OnData(listener.get(), DatagramPacket(bytes, length), eNetworkMessage_none);
    });
}

void kwServer::SetId(uint32_t serverId)
{
    id = serverId;
    if (listener) listener->id = serverId;
}

void kwServer::InsertClient(kwSocket* client)
{
    for (kwSocket*& entry : clients) {
        if (entry != nullptr) continue;
        entry = client;
        return;
    }
}

bool kwServer::RemoveClient(kwSocket* client)
{
    for (kwSocket*& entry : clients) {
        // The listener's own entry is never removed. The count drops only when an entry is found,
        // so removing a client twice lowers it once.
        if (entry != client || client == listener.get()) continue;
        entry = nullptr;
        --clientCount;
        return true;
    }
    return false;
}

void kwServer::ServeClient(kwSocket* client)
{
    bool received = client->ReceiveStream(this);
    // A failed receive goes through Disconnect, which can run the debugger hook or post an event;
    // a client refused during its handshake is dropped without either.
    if (!received) Disconnect(client);
    else if (client->dropRequested) Drop(client);
}

void kwServer::Connected(kwSocket* client)
{
    client->state = eSocketState_connected;
    // Debugger clients are reported through their hook and post no network event.
    if (client->isDebugger) {
        if (DebuggerHooks().loggedIn != nullptr) DebuggerHooks().loggedIn(client);
        return;
    }
    PostServerConnectionEvent(eNetworkEvent_connect, int32_t(id), int32_t(client->id), client->port, client->otherPort,
                              client->ip);
}

void kwServer::Disconnect(kwSocket* client)
{
    DebugConsolePrintf("Client(%d) Disconnected: %s\n", int(client->id), client->ip);
    // These values are copied first because the state is overwritten below and the client is given
    // up to FreeSocket before the event is posted.
    uint32_t formerState = client->state;
    int32_t slot = int32_t(client->id);
    uint32_t clientPort = client->port;
    uint32_t otherPort = client->otherPort;
    std::string address = client->ip;
    // The hook runs before the socket is removed and closed, so it still sees the client's former
    // state.
    if (client->isDebugger && DebuggerHooks().disconnected != nullptr) DebuggerHooks().disconnected(client);
    RemoveClient(client);
    client->Close();
    client->state = eSocketState_closed;
    if (client->isDebugger) {
        delete client;
        return;
    }
    FreeSocket(client);
    // A client still at its greeting had no connect event, so its leaving posts none either.
    if (formerState > eSocketState_greeted)
        PostServerConnectionEvent(eNetworkEvent_disconnect, int32_t(id), slot, clientPort, otherPort, address.c_str());
}

void kwServer::Drop(kwSocket* client)
{
    RemoveClient(client);
    if (client->isDebugger) delete client;
    else FreeSocket(client);
}

void kwServer::OnData(kwSocket* client, const SplitPacket& packet, int32_t messageType)
{
    bool datagram = isDatagram;
    uint32_t state = client->state;
    if (state == eSocketState_upgrading) {
        // During the upgrade the bytes are pieces of an HTTP request, so they bypass the login and
        // packet handling below.
        UpgradeWebSocket(client, packet.bytes, packet.length);
        return;
    }
    if (state == eSocketState_greeted && !datagram) {
        // A debugger client has to pass both tests, the hook's and the login words; either one
        // refuses it.
        bool refusedByDebugger = client->isDebugger && DebuggerHooks().acceptLogin != nullptr &&
                                 !DebuggerHooks().acceptLogin(packet.bytes, packet.length);
        if (!Login_Matches(packet.bytes, packet.length) || refusedByDebugger) {
            DebugConsolePrintf("ERROR: login failed\n");
            client->dropRequested = true;
            return;
        }
        uint8_t reply[kReplySize];
        Reply_Write(reply);
        // The reply is written before Connected runs, so it goes ahead of anything the logged-in
        // hook may send.
        client->WriteMessage(reply, sizeof reply);
        Connected(client);
        return;
    }
    // Datagrams are also taken in the new and closed states, since the listener that stands for
    // their sender never passes through Connected. In any other state the packet is discarded
    // silently.
    bool delivers = state == eSocketState_connected ||
                    (datagram && (state == eSocketState_new || state == eSocketState_closed));
    if (!delivers) return;
    // The length is tested first, because the two words read here take 8 bytes. Packets of a
    // debugger client without this header go on to DeliverPacket like others.
    if (client->isDebugger && packet.length >= 8 && LittleEndian_Read<uint32_t>(packet.bytes) == kDebuggerMagic &&
        LittleEndian_Read<uint32_t>(packet.bytes + 4) == kDebuggerHeaderWord) {
        if (DebuggerHooks().packet != nullptr) DebuggerHooks().packet(client, packet.bytes, packet.length);
        return;
    }
    client->DeliverPacket(packet, messageType);
}

void kwServer::UpgradeWebSocket(kwSocket* client, const uint8_t* bytes, uint32_t length)
{
    std::vector<uint8_t>& request = client->pendingFrame;
    // A request may arrive in several receives; the pieces gather in pendingFrame, and each call
    // parses the whole from its start until it is complete or refused.
    request.insert(request.end(), bytes, bytes + length);
    UpgradeRequest parsed = WebSocketUpgrade_ParseRequest(request.data(), request.size());
    if (parsed.outcome == UpgradeParse::NeedMore) return;
    if (parsed.outcome == UpgradeParse::Refused) {
        DebugConsolePrintf("Socket(%d): WS handshake failed (%s).\n", int(client->id), parsed.failure.c_str());
        if (parsed.failure == kUpgradeNotHttp) {
            DebugConsolePrintf("Request data:");
            for (uint8_t byte : request) {
                // Bytes up to 31 print as hex, so a line feed shows as " 0a".
                if (byte > 31) DebugConsolePrintf(" %c", byte);
                else DebugConsolePrintf(" %02x", byte);
            }
            DebugConsolePrintf("\n");
        }
        request.clear();
        client->dropRequested = true;
        return;
    }
    // Bytes behind the header are copied before the buffer is cleared: of 200 bytes with a header
    // of 180, the last 20 are kept. They are decoded only after the response is written and the
    // state has moved on.
    std::vector<uint8_t> early(request.begin() + std::ptrdiff_t(parsed.headerLength), request.end());
    request.clear();
    std::string response = WebSocketUpgrade_ServerResponse(parsed.key);
    client->Write(response.data(), uint32_t(response.size()));
    DebugConsolePrintf("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", int(client->id));
    if (isRaw) {
        Connected(client);
    } else {
        // The framed handshake still follows the upgrade: the client goes back to greeted, and its
        // login is awaited before Connected.
        client->state = eSocketState_greeted;
        client->WriteMessage(reinterpret_cast<const uint8_t*>(kHandshakeGreeting), kHandshakeGreetingSize);
    }
    // Frames a client sent behind its request without waiting for the answer.
    if (!early.empty() && !client->DecodeWebSocketFrames(this, early.data(), early.size())) client->streamRefused = true;
}
