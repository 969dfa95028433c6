// The game's table of 1024 socket slots: a socket id or server id is a slot's index. A slot holds
// a socket or a server, never both; a server's accepted clients take slots of their own. The table
// is used on the main thread only, under "SocketMutex".
#pragma once

#include <cstdint>

#include "platform/system/critical_section.h"

class kwSocket;
class kwServer;

constexpr int32_t kSocketSlotCount = 1024;

struct SocketSlot {
    bool inUse = false;
    bool acceptedByServer = false;  // a client a server accepted; the server polls and owns its traffic
    kwSocket* socket = nullptr;
    kwServer* server = nullptr;
};

extern constinit CriticalSection SocketMutex;

// The slot of an id, or null outside 0..1023.
SocketSlot* SocketSlotAt(int32_t id);
// The first free slot, taken (both pointers cleared); -1 when every slot is in use.
int32_t AllocSocketSlot();
// Frees the slot that holds the socket, destroying it; -1 when no slot in use holds it.
int32_t FreeSocket(kwSocket* socket);
// Frees a slot: a server's clients go with it. An id outside the table is reported on the console.
void FreeSocketIndex(int32_t id);
// Frees every slot, taking the lock once per slot.
void FreeAllSocketSlots();
