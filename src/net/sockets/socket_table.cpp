/*
 * Owns the fixed array of slots and the lifetime of the sockets and servers placed in them. Ids
 * are reused, lowest free one first, so whatever refers to an id must be dropped when its slot is
 * freed. FreeSocketIndex does the teardown for the other freeing functions. FreeSocket calls it
 * with "SocketMutex" already held, so the lock must allow the same thread to take it twice.
 */
#include "net/sockets/socket_table.h"

#include "core/consoles/console.h"
#include "net/sockets/kw_server.h"
#include "net/sockets/kw_socket.h"
#include "net/sockets/reliable_udp.h"

constinit CriticalSection SocketMutex;

namespace {

SocketSlot slots[kSocketSlotCount];

}  // namespace

SocketSlot* SocketSlotAt(int32_t id)
{
    if (id < 0 || id >= kSocketSlotCount) return nullptr;
    return &slots[id];
}

int32_t AllocSocketSlot()
{
    CriticalSectionLock lock(&SocketMutex);
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        if (slots[id].inUse) continue;
        slots[id] = SocketSlot{};
        slots[id].inUse = true;
        return id;
    }
    return -1;
}

int32_t FreeSocket(kwSocket* socket)
{
    CriticalSectionLock lock(&SocketMutex);
    for (int32_t id = 0; id < kSocketSlotCount; ++id) {
        if (slots[id].inUse && slots[id].socket == socket) {
            FreeSocketIndex(id);
            return id;
        }
    }
    return -1;
}

void FreeSocketIndex(int32_t id)
{
    SocketSlot* slot = SocketSlotAt(id);
    if (slot == nullptr) {
        DebugConsolePrintf("FreeSocket: Specified socket %d invalid\n", int(id));
        return;
    }
    CriticalSectionLock lock(&SocketMutex);
    // Freeing a free slot does nothing, which lets FreeAllSocketSlots pass over clients already
    // freed with their server.
    if (!slot->inUse) return;
    slot->inUse = false;
    if (slot->server != nullptr) {
        // RemoveClient's result picks out this server's clients from those of other servers.
        for (SocketSlot& client : slots) {
            if (!client.acceptedByServer || client.socket == nullptr || !slot->server->RemoveClient(client.socket))
                continue;
            client.acceptedByServer = false;
            delete client.socket;
            client.socket = nullptr;
            client.inUse = false;
        }
        delete slot->server;
    }
    if (slot->socket != nullptr) {
        // No resend may leave later through the socket that takes this slot next.
        ReliableUdp_ForgetSocket(id);
        // Servers must let go of the socket before it is deleted, or they would keep a dangling
        // pointer.
        for (SocketSlot& other : slots)
            if (other.inUse && other.server != nullptr) other.server->RemoveClient(slot->socket);
        slot->socket->Close();
        slot->socket->state = eSocketState_closed;
        delete slot->socket;
    }
    slot->acceptedByServer = false;
    slot->socket = nullptr;
    slot->server = nullptr;
}

void FreeAllSocketSlots()
{
    for (int32_t id = 0; id < kSocketSlotCount; ++id) FreeSocketIndex(id);
}
