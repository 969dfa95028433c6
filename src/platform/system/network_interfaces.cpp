/*
 * Walks the system's list of interface addresses, stops at the first entry that qualifies, and
 * frees the list on either outcome.
 */
#include "platform/system/network_interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

bool NetworkInterfaces_AnyConnected()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool connected = false;
    for (const ifaddrs* at = interfaces; at != nullptr && !connected; at = at->ifa_next) {
        const unsigned flags = at->ifa_flags;
        const bool running = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
        // An entry may carry no address; AF_UNSPEC then fails the family test below.
        const int family = at->ifa_addr != nullptr ? at->ifa_addr->sa_family : AF_UNSPEC;
        connected = running && (family == AF_INET || family == AF_INET6);
    }
    freeifaddrs(interfaces);
    return connected;
}
