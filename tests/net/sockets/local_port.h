// The port the system gave a bound socket.
#pragma once

#include "net/sockets/kw_socket.h"
#include "platform/net/net_socket.h"

#include <gtest/gtest.h>

#include <cstdint>

inline uint16_t LocalPort(const kwSocket& socket)
{
    uint8_t address[4];
    uint16_t port = 0;
    EXPECT_TRUE(NetSocket_LocalIPv4(int(socket.handle), address, &port));
    return port;
}
