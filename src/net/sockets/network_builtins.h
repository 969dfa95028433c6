// The network builtins of the "Networking.." module, registered in their fixed order.
#pragma once

// Clears the socket table, then registers the builtins.
void Network_RegisterBuiltins();
