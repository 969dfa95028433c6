// A debugger client for the tests, over a plain loopback socket: it logs in as a debugger does,
// sends commands and reads whole replies, every read bounded by a deadline.
#pragma once

#include "core/collections/little_endian.h"
#include "net/sockets/framed_packets.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

constexpr int kDebuggerClientDeadlineMs = 10000;

// The client end of the debugger's connection, every read bounded by the deadline.
class DebuggerClient {
public:
    ~DebuggerClient()
    {
        if (fd_ >= 0) close(fd_);
    }

    // A connection made before is closed first: a test may debug one run after another.
    bool Connect(uint16_t port)
    {
        if (fd_ >= 0) close(fd_);
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // Reads the greeting, sends the login with the token and reads its reply.
    bool LogIn(uint32_t token) const
    {
        if (!Read(kHandshakeGreetingSize)) return false;
        std::vector<uint8_t> login(kLoginSize);
        Login_Write(login.data());
        LittleEndian_Write<uint32_t>(login.data() + 12, token);
        return Send(login) && Read(kReplySize).has_value();
    }

    bool Send(const std::vector<uint8_t>& bytes) const { return write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }

    std::optional<std::vector<uint8_t>> Read(size_t length) const
    {
        std::vector<uint8_t> bytes;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDebuggerClientDeadlineMs);
        while (bytes.size() < length) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            pollfd wait{fd_, POLLIN, 0};
            if (left <= 0 || poll(&wait, 1, int(left)) <= 0) return std::nullopt;
            uint8_t block[4096];
            const ssize_t got = read(fd_, block, std::min(sizeof block, length - bytes.size()));
            if (got <= 0) return std::nullopt;
            bytes.insert(bytes.end(), block, block + got);
        }
        return bytes;
    }

    // Sends a command with its data and reads the whole reply (without its header).
    std::optional<std::vector<uint8_t>> Command(uint32_t command, const std::vector<uint32_t>& words = {}) const
    {
        return CommandWithData(command, Words(words));
    }

    // Sends a command that has no reply.
    void Post(uint32_t command, const std::vector<uint32_t>& words = {}) const { SendWithData(command, Words(words)); }
    void PostWithData(uint32_t command, const std::vector<uint8_t>& data) const { SendWithData(command, data); }

    // The same with the command's data as bytes.
    std::optional<std::vector<uint8_t>> CommandWithData(uint32_t command, const std::vector<uint8_t>& data) const
    {
        SendWithData(command, data);
        std::optional<std::vector<uint8_t>> header = Read(12);
        if (!header || LittleEndian_Read<uint32_t>(header->data()) != kDebuggerMagic) return std::nullopt;
        const uint32_t length = LittleEndian_Read<uint32_t>(header->data() + 4);
        if (length < 12 || LittleEndian_Read<uint32_t>(header->data() + 8) != command) return std::nullopt;
        return Read(length - 12);
    }

private:
    static std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> bytes(4 * words.size());
        for (size_t i = 0; i < words.size(); ++i) LittleEndian_Write<uint32_t>(bytes.data() + 4 * i, words[i]);
        return bytes;
    }

    void SendWithData(uint32_t command, const std::vector<uint8_t>& data) const
    {
        std::vector<uint8_t> packet(16);
        LittleEndian_Write<uint32_t>(packet.data(), kDebuggerMagic);
        LittleEndian_Write<uint32_t>(packet.data() + 4, kDebuggerHeaderWord);
        LittleEndian_Write<uint32_t>(packet.data() + 12, command);
        packet.insert(packet.end(), data.begin(), data.end());
        LittleEndian_Write<uint32_t>(packet.data() + 8, uint32_t(packet.size()));
        Send(packet);
    }

    int fd_ = -1;
};

// A cursor over a reply.
class ReplyCursor {
public:
    explicit ReplyCursor(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint32_t U32() { return Take<uint32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    double F64() { return Take<double>(); }
    bool AtEnd() const { return at_ >= bytes_.size(); }
    std::string Text()
    {
        const uint32_t length = U32();
        std::string text;
        for (uint32_t i = 0; i < length && at_ < bytes_.size(); ++i) text.push_back(char(bytes_[at_++]));
        if (!text.empty()) text.pop_back();
        return text;
    }

private:
    template <typename T>
    T Take()
    {
        if (at_ + sizeof(T) > bytes_.size()) {
            at_ = bytes_.size();
            return T{};
        }
        const T value = LittleEndian_Read<T>(bytes_.data() + at_);
        at_ += sizeof(T);
        return value;
    }
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};


// The sections of the game data reply, in the order they come.
constexpr uint32_t kGameDataVersion = 0x5645525F;  // "VER_"
constexpr uint32_t kGameDataCode = 0x434F4445;     // "CODE"
constexpr uint32_t kGameDataObjects = 0x4F424A5F;  // "OBJ_"
constexpr uint32_t kGameDataScripts = 0x53435254;  // "SCRT"
constexpr uint32_t kGameDataFunctions = 0x46554E43;  // "FUNC"
constexpr uint32_t kGameDataRoomCode = 0x43434F44;   // "CCOD"
constexpr uint32_t kGameDataTimelines = 0x544D4C4E;  // "TMLN"

// Moves the cursor over a game data reply to just after the tag of the section `tag`, reading
// past the sections before it; false when the reply ends first or holds an unknown section.
inline bool SkipToGameDataSection(ReplyCursor& reply, uint32_t tag)
{
    constexpr uint32_t kNone = 0xFFFFFFFF;
    constexpr int kEventTypes = 15;
    // Each count is bounded by the reply: a short reply reads as zeros and ends the walk.
    const auto repeat = [&](uint32_t count, auto each) {
        for (; count > 0 && !reply.AtEnd(); --count) each();
    };
    while (!reply.AtEnd()) {
        const uint32_t section = reply.U32();
        if (section == tag) return true;
        switch (section) {
        case kGameDataVersion: reply.U32(); reply.U32(); break;
        case kGameDataCode: repeat(reply.U32(), [&] { reply.U32(); reply.Text(); }); break;
        case kGameDataObjects:
            repeat(reply.U32(), [&] {
                for (int word = 0; word < 6; ++word) reply.U32();
                reply.Text();
                for (int type = 0; type < kEventTypes; ++type)
                    repeat(reply.U32(), [&] { reply.U32(); reply.U32(); reply.U64(); reply.Text(); });
            });
            break;
        case kGameDataScripts:
            repeat(reply.U32(), [&] {
                if (reply.U32() != kNone) { reply.U64(); reply.U64(); }
                reply.Text();
            });
            break;
        case kGameDataFunctions:
            repeat(reply.U32(), [&] { reply.Text(); });
            repeat(reply.U32(), [&] { reply.U32(); reply.Text(); });
            break;
        case kGameDataRoomCode:
            repeat(reply.U32(), [&] {
                reply.Text();
                if (reply.U32() != kNone) reply.U64();
                repeat(reply.U32(), [&] { reply.U32(); reply.U64(); reply.Text(); reply.U32(); });
            });
            break;
        default: return false;
        }
    }
    return false;
}
