// A listening server of the socket table: a stream server greets, logs in or upgrades each client
// it accepts and hands their packets to the game; a datagram server hands on what its one socket
// receives. Main thread only, under "SocketMutex". A client leaves through ServeClient, never from
// inside the handling of its own packets, so no packet handler outlives its socket.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kwSocket;
struct SplitPacket;

// What the debugger link does with its server's clients; null until the link sets them.
struct DebuggerServerHooks {
    void (*loggedIn)(kwSocket* client) = nullptr;
    void (*packet)(kwSocket* client, const uint8_t* bytes, uint32_t length) = nullptr;
    void (*disconnected)(kwSocket* client) = nullptr;
    // The whole login packet, once its three words matched: false refuses it like a wrong login.
    bool (*acceptLogin)(const uint8_t* bytes, uint32_t length) = nullptr;
};
DebuggerServerHooks& DebuggerHooks();

class kwServer {
public:
    static constexpr uint32_t kMaxClients = 1014;
    static constexpr uint32_t kClientSetCapacity = 1024;

    explicit kwServer(bool raw);
    ~kwServer();
    kwServer(const kwServer&) = delete;
    kwServer& operator=(const kwServer&) = delete;

    // Opens, binds and (for a stream server) listens; 0, or a negative result after the console line.
    int32_t Start(uint32_t socketType, uint32_t port, uint32_t clientLimit, bool debugger);
    void SetId(uint32_t serverId);
    // Accepts and serves clients (stream servers) or takes every waiting datagram, without waiting.
    void Poll();
    // Puts the client in the first free entry of the set.
    void InsertClient(kwSocket* client);
    // Takes the client out of the set, lowering the count; false when it was not there.
    bool RemoveClient(kwSocket* client);
    // Reads what a client sent and acts on each packet; a client that went away is disconnected,
    // and one refused at its login or upgrade is dropped (both through its table slot).
    void ServeClient(kwSocket* client);
    // One packet of a client, or one datagram of a datagram server's socket.
    void OnData(kwSocket* client, const SplitPacket& packet, int32_t messageType);
    // The HTTP upgrade of a WebSocket server's client, collected across receives.
    void UpgradeWebSocket(kwSocket* client, const uint8_t* bytes, uint32_t length);

    std::unique_ptr<kwSocket> listener;
    std::array<kwSocket*, kClientSetCapacity> clients = {};
    std::vector<uint8_t> receiveBuffer;
    uint32_t id = 0;
    bool isRaw = false;
    uint32_t type = 0;
    uint32_t maxClients = kMaxClients;
    uint32_t clientCount = 0;
    bool isDatagram = false;
    // Listen on this local address instead of the module's choice.
    std::array<uint8_t, 4> bindAddress = {127, 0, 0, 1};
    bool useBindAddress = false;

private:
    void AcceptAndReceive();
    void Accept();
    void ReceiveDatagrams();
    // The client becomes connected and the game is told (the debugger's client tells the link).
    void Connected(kwSocket* client);
    void Disconnect(kwSocket* client);
    void Drop(kwSocket* client);
};
