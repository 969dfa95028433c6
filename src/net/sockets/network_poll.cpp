/*
 * Walks the socket table under "SocketMutex" to move the traffic of the sockets and servers in it.
 * NetworkPoll is the full pass and ends with reliable UDP's timers, while PumpServers leaves out
 * everything that servers and their clients do not need. Accepted clients are only flushed here,
 * since their server's Poll serves them.
 */
#include "net/sockets/network_poll.h"

#include "io/os/os_queries.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/reliable_udp.h"
#include "net/sockets/socket_table.h"

void NetworkPoll()
{
    CriticalSectionLock lock(&SocketMutex);
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        SocketSlot* slot = SocketSlotAt(id);
        if (!slot->inUse) continue;
        if (kwSocket* socket = slot->socket; socket != nullptr) {
            // Before anything is received: queued bytes go first, so a reply cannot overtake them.
            socket->FlushOutgoing();
            if (!slot->acceptedByServer) socket->PollConnection();
        }
        if (slot->server != nullptr) {
            slot->server->Poll();
            continue;
        }
        kwSocket* socket = slot->socket;
        // Tested after PollConnection, so a connect that settles in this pass can be read from at
        // once.
        if (socket == nullptr || slot->acceptedByServer || socket->connecting || socket->wsConnecting || socket->handshaking)
            continue;
        if (Socket_IsDatagramType(socket->type)) socket->ReceiveDatagram();
        else socket->ReceiveStream(nullptr);
    }
    ReliableUdp_Tick();
}

void PumpServers()
{
    CriticalSectionLock lock(&SocketMutex);
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        SocketSlot* slot = SocketSlotAt(id);
        if (!slot->inUse) continue;
        if (slot->acceptedByServer && slot->socket != nullptr) slot->socket->FlushOutgoing();
        if (slot->server != nullptr) slot->server->Poll();
    }
}

void NetworkShutdown()
{
    // Slots go first: freeing them still uses the reliable UDP records that the reset then clears.
    FreeAllSocketSlots();
    ReliableUdp_Reset();
}

int32_t Network_GetState()
{
    return Network_IsConnected() ? 2 : 0;
}
