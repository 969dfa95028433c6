// Whether the machine is on a network, as its interfaces say.
#pragma once

// True when an interface other than loopback is up and running with an IPv4 or IPv6 address.
bool NetworkInterfaces_AnyConnected();
