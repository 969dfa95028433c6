// The socket table's work outside the builtins: the tick's poll of every socket and server, the
// servers' poll that synchronous connects run while they wait, and the shutdown.
#pragma once

#include <cstdint>

// Once per tick: every socket flushes what it has queued, steps its connect and takes what
// arrived; every server accepts and serves; then reliable UDP's acknowledgements and resends.
void NetworkPoll();
// Lets every server of the table accept and serve, so a game can connect to its own server.
void PumpServers();
// Frees every slot.
void NetworkShutdown();
// 2 while the system reports a network connection, else 0.
int32_t Network_GetState();
