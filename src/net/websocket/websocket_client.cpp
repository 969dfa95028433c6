// The client over the network layer's sockets. Its thread plays the part an HTTP service's worker
// threads would: it completes the opening, reads frames into whole messages (answering pings and a
// close) and writes the packets the main thread hands over, one at a time and in order. It waits in
// poll() on its socket and a wake-up descriptor, so the destructor stops and joins it promptly.
#include "net/websocket/websocket_client.h"

#include "core/consoles/console.h"
#include "net/websocket/websocket_frame.h"
#include "net/websocket/websocket_upgrade.h"
#include "net/websocket/websocket_url.h"
#include "platform/net/net_socket.h"
#include "platform/net/tls_stream.h"
#include "platform/system/thread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// How long each step of the opening may wait on the peer.
constexpr int kOpeningStepMs = 30000;
// The most bytes taken by one read.
constexpr size_t kReadChunk = 16384;

// A payload as the game gave it; framing happens later, on the thread.
struct WebSocketPacket {
    std::vector<uint8_t> bytes;
    bool isText = false;
};

struct ReceivedMessage {
    std::vector<uint8_t> bytes;
    bool isText = false;
};

// A frame the thread writes whole before the next: a queued packet, or a control frame of its own.
struct OutgoingFrame {
    // The complete frame, header included.
    std::vector<uint8_t> bytes;
    // Where the next write resumes after a partial one.
    size_t written = 0;
    // Completing a packet also removes it from queue_; pongs and close replies have no entry
    // there.
    bool isPacket = false;
};

// The game's side calls the public methods while one thread runs the connection. Three locks each
// guard the fields declared below them: the outcome of the opening, the received messages and the
// packets to send. No method holds two of them at once, so there is no lock order to keep; a
// change that nests them would need one.
class SocketWebSocketClient final : public WebSocketClient {
public:
    SocketWebSocketClient(int32_t socketId, const WebSocketUrl& url, const std::string& subProtocol);
    ~SocketWebSocketClient() override;

    int32_t CheckConnection() override;
    int32_t WaitForConnection(int32_t milliseconds) override;
    bool Send(const uint8_t* bytes, size_t length, bool isText) override;
    bool Receive(const uint8_t** bytes, size_t* length, bool* isText) override;
    bool IsPeerClosed() override;

private:
    static uint32_t ThreadMain(ThreadRecord* record);
    void Run();
    bool Open();
    bool OpenSocket();
    // Waits for the socket during the opening; false on a timeout or a stop.
    bool WaitFor(uint32_t events, int timeoutMs);
    bool WriteAll(const std::string& bytes);
    // Bytes read (> 0), 0 when none are ready, -1 when the stream ended or failed.
    int64_t ReadSome(uint8_t* bytes, size_t length);
    // Bytes written (>= 0), -1 when the stream failed.
    int64_t WriteSome(const uint8_t* bytes, size_t length);
    void FailOpening(const char* format, uint32_t code);
    void PeerGone(bool tooLarge);
    bool TakeEvents();
    bool FlushOutgoing();

    const int32_t socketId_;
    WebSocketUrl url_;
    std::string subProtocol_;
    ThreadRecord thread_;
    bool threadStarted_ = false;
    std::atomic<bool> stop_{false};
    // Interrupts the thread's wait when there is a packet to take, room to read again, or a stop.
    int wake_ = -1;

    // Thread-owned.
    int socket_ = -1;
    std::unique_ptr<TlsStream> tls_;
    // Holds the bytes of unfinished frames between reads.
    WebSocketFrameReader reader_;
    std::deque<OutgoingFrame> outgoing_;
    // The server's answer to the upgrade, gathered until its headers are complete.
    std::vector<uint8_t> opening_;

    std::mutex connectionLock_;
    std::condition_variable connectionCondition_;
    // Stays true once set, even after the peer closes; peerClosed_ tells of that.
    bool open_ = false;
    bool failed_ = false;

    std::mutex receiveLock_;
    std::deque<ReceivedMessage> received_;
    // Sum of the payload sizes in received_; a message leaves the sum when it is handed out.
    size_t receivedBytes_ = 0;
    // Keeps the last message alive, because Receive returns a pointer into it.
    ReceivedMessage handedOut_;
    bool peerClosed_ = false;

    std::mutex sendLock_;
    // The front packet stays here until its last byte is written, so a size of 1 after a push
    // means nothing was in progress.
    std::deque<WebSocketPacket> queue_;
    // True from the hand-over of the front packet until it is fully written.
    bool sending_ = false;
    bool handOver_ = false;  // the front packet waits for the thread to take it
};

SocketWebSocketClient::SocketWebSocketClient(int32_t socketId, const WebSocketUrl& url, const std::string& subProtocol)
    : socketId_(socketId), url_(url), subProtocol_(subProtocol)
{
    wake_ = NetWake_Open();
    // Started in the constructor's body, when every member is already initialised, since the
    // thread uses them at once. Without a wake-up descriptor no thread starts, as it could not be
    // stopped while waiting.
    threadStarted_ = wake_ >= 0 &&
                     ThreadStart(&thread_, ThreadMain, reinterpret_cast<uint64_t>(this), "WebSocket", ThreadPriority_Normal);
    if (!threadStarted_) {
        DebugConsolePrintf("Socket(%d): Error opening WebSocket connection (error code %u)\n", socketId_,
                           uint32_t(NetError_Last()));
        std::lock_guard lock(connectionLock_);
        failed_ = true;
    }
}

SocketWebSocketClient::~SocketWebSocketClient()
{
    // Set before the signal: a thread woken earlier would see no stop and go back to waiting.
    stop_ = true;
    if (threadStarted_) {
        NetWake_Signal(wake_);
        ThreadJoin(&thread_);
    }
    // After the join nothing else touches the connection. The TLS stream goes before the socket it
    // was created on.
    tls_.reset();
    NetSocket_Close(socket_);
    NetWake_Close(wake_);
}

uint32_t SocketWebSocketClient::ThreadMain(ThreadRecord* record)
{
    reinterpret_cast<SocketWebSocketClient*>(record->argument)->Run();
    return 0;
}

// Gives 0 while opening, 1 once open and 2 when the opening failed.
int32_t SocketWebSocketClient::CheckConnection()
{
    std::lock_guard lock(connectionLock_);
    return open_ ? 1 : failed_ ? 2 : 0;
}

int32_t SocketWebSocketClient::WaitForConnection(int32_t milliseconds)
{
    std::unique_lock lock(connectionLock_);
    auto settled = [this] { return open_ || failed_; };
    // A negative time waits without limit, 0 only looks, and a positive one is an upper bound: 500
    // returns 0 after half a second if nothing is settled. The predicate covers wake-ups without a
    // result.
    if (milliseconds < 0) connectionCondition_.wait(lock, settled);
    else if (milliseconds > 0) connectionCondition_.wait_for(lock, std::chrono::milliseconds(milliseconds), settled);
    if (!settled()) return 0;
    return open_ ? 1 : 2;
}

// True means queued, not sent. Only a packet that finds the queue empty is handed to the thread
// here; later ones wait for Receive to hand them over.
bool SocketWebSocketClient::Send(const uint8_t* bytes, size_t length, bool isText)
{
    bool open;
    {
        std::lock_guard lock(connectionLock_);
        open = open_;
    }
    {
        std::lock_guard lock(receiveLock_);
        if (peerClosed_) {
            DebugConsolePrintf("Attempted to send packet on closed WebSocket\n");
            open = false;
        }
    }
    if (!open) return false;
    bool wake = false;
    {
        std::lock_guard lock(sendLock_);
        queue_.push_back(WebSocketPacket{std::vector<uint8_t>(bytes, bytes + length), isText});
        if (queue_.size() == 1) {
            sending_ = true;
            handOver_ = true;
            wake = true;
        }
    }
    if (wake) NetWake_Signal(wake_);
    return true;
}

// Also keeps the sending side moving, even when it returns false: after two quick sends the first
// goes out at once, and the second only when a Receive finds the first written. The bytes stay
// valid until the next call that returns a message.
bool SocketWebSocketClient::Receive(const uint8_t** bytes, size_t* length, bool* isText)
{
    bool open;
    {
        std::lock_guard lock(connectionLock_);
        open = open_;
    }
    bool wake = false;
    {
        std::lock_guard lock(sendLock_);
        if (open && !sending_ && !queue_.empty()) {
            sending_ = true;
            handOver_ = true;
            wake = true;
        }
    }
    if (wake) NetWake_Signal(wake_);
    std::lock_guard lock(receiveLock_);
    if (!open || received_.empty()) return false;
    handedOut_ = std::move(received_.front());
    received_.pop_front();
    bool wasFull = receivedBytes_ >= kWebSocketMessageCap;
    receivedBytes_ -= handedOut_.bytes.size();
    // The thread stops reading at the cap and sleeps, so it must be woken when the total drops
    // below it. Signalling only on that crossing avoids needless wake-ups.
    if (wasFull && receivedBytes_ < kWebSocketMessageCap) NetWake_Signal(wake_);
    *bytes = handedOut_.bytes.data();
    *length = handedOut_.bytes.size();
    *isText = handedOut_.isText;
    return true;
}

// Messages that arrived before the close can still be fetched with Receive after this turns true.
bool SocketWebSocketClient::IsPeerClosed()
{
    std::lock_guard lock(receiveLock_);
    return peerClosed_;
}

bool SocketWebSocketClient::WaitFor(uint32_t events, int timeoutMs)
{
    while (!stop_) {
        // A wake-up without a stop starts the wait again with the full timeout.
        uint32_t ready = NetSocket_Wait(socket_, events, wake_, timeoutMs);
        if (ready == 0) return false;
        if (ready & NetWait_Wake) NetWake_Drain(wake_);
        // An error counts as ready, so the caller's next read, write or connect check finds the
        // cause.
        if (ready & (events | NetWait_Error)) return true;
    }
    return false;
}

int64_t SocketWebSocketClient::ReadSome(uint8_t* bytes, size_t length)
{
    if (tls_) {
        size_t count = 0;
        TlsStatus status = tls_->Read(bytes, length, &count);
        if (status == TlsStatus::Done) return int64_t(count);
        // TLS may need to write before it can read on; either need counts as nothing ready yet.
        return status == TlsStatus::WantRead || status == TlsStatus::WantWrite ? 0 : -1;
    }
    int64_t got = NetSocket_Receive(socket_, bytes, length);
    if (got > 0) return got;
    // 10035 means the call would block. A receive of 0 bytes is the peer's end of the stream and
    // falls through to -1.
    if (got < 0 && NetError_Last() == 10035) return 0;
    return -1;
}

int64_t SocketWebSocketClient::WriteSome(const uint8_t* bytes, size_t length)
{
    if (tls_) {
        size_t count = 0;
        TlsStatus status = tls_->Write(bytes, length, &count);
        if (status == TlsStatus::Done) return int64_t(count);
        return status == TlsStatus::WantRead || status == TlsStatus::WantWrite ? 0 : -1;
    }
    int64_t sent = NetSocket_Send(socket_, bytes, length);
    if (sent >= 0) return sent;
    return NetError_Last() == 10035 ? 0 : -1;
}

bool SocketWebSocketClient::WriteAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        int64_t sent = WriteSome(reinterpret_cast<const uint8_t*>(text.data()) + done, text.size() - done);
        if (sent < 0) return false;
        // Waits for reading too, because a TLS write can depend on bytes from the peer.
        if (sent == 0 && !WaitFor(NetWait_Write | NetWait_Read, kOpeningStepMs)) return false;
        done += size_t(sent);
    }
    return true;
}

// Marks the opening as failed and wakes WaitForConnection. During a stop it stays silent, as the
// object is being destroyed.
void SocketWebSocketClient::FailOpening(const char* format, uint32_t code)
{
    if (stop_) return;
    DebugConsolePrintf(format, socketId_, code);
    std::lock_guard lock(connectionLock_);
    failed_ = true;
    connectionCondition_.notify_all();
}

bool SocketWebSocketClient::OpenSocket()
{
    std::string resolveError;
    // Tries the addresses in order until one connects. Each may take the full step, so two that do
    // not answer can cost 60 seconds.
    for (const NetAddress& address : NetResolve_All(url_.host.c_str(), url_.port, &resolveError)) {
        if (stop_) return false;
        socket_ = NetSocket_OpenStream(address.family);
        if (socket_ < 0) continue;
        int32_t code = NetSocket_StartConnect(socket_, address);
        // A connect in progress becomes writable when it settles, and only then is its result
        // asked for. A wait that runs out counts as 10060, a timeout.
        if (code == 10035 && WaitFor(NetWait_Write, kOpeningStepMs)) code = NetSocket_ConnectResult(socket_);
        else if (code == 10035) code = 10060;
        if (code == 0) return true;
        NetSocket_Close(socket_);
        // Cleared so that the destructor does not close the same descriptor again.
        socket_ = -1;
    }
    return false;
}

// Runs the opening in its fixed order: connect, TLS handshake for a secure address, upgrade
// request, then the response. Each failure is reported through FailOpening, and the descriptors
// are left for the destructor to close.
bool SocketWebSocketClient::Open()
{
    if (!OpenSocket()) {
        FailOpening("Socket(%d): WebSocket connection failed\n", 0);
        return false;
    }
    if (url_.secure) {
        std::string error;
        tls_ = TlsStream::Create(socket_, url_.host, &error);
        TlsStatus status = tls_ ? tls_->Handshake() : TlsStatus::Failed;
        while (status == TlsStatus::WantRead || status == TlsStatus::WantWrite) {
            // Leaving the loop on a timeout keeps the status short of Done, so the check below
            // reports the failure.
            if (!WaitFor(status == TlsStatus::WantRead ? NetWait_Read : NetWait_Write, kOpeningStepMs)) break;
            status = tls_->Handshake();
        }
        if (status != TlsStatus::Done) {
            FailOpening("Socket(%d): WebSocket connection failed\n", 0);
            return false;
        }
    }
    std::string key = WebSocketUpgrade_NewKey();
    if (!WriteAll(WebSocketUpgrade_ClientRequest(url_, key, subProtocol_))) {
        FailOpening("Socket(%d): WebSocket connection failed\n", 0);
        return false;
    }
    uint8_t chunk[kReadChunk];
    for (;;) {
        int64_t got = ReadSome(chunk, sizeof chunk);
        if (got < 0) {
            FailOpening("Socket(%d): Bad response (error code %u)\n", 0);
            return false;
        }
        if (got == 0) {
            // Bytes already decrypted inside the TLS stream do not make the socket readable, so
            // waiting for it then could stall.
            if (!(tls_ && tls_->HasPendingBytes()) && !WaitFor(NetWait_Read, kOpeningStepMs)) {
                FailOpening("Socket(%d): Bad response (error code %u)\n", 10060);
                return false;
            }
            continue;
        }
        opening_.insert(opening_.end(), chunk, chunk + got);
        // Parses everything gathered so far each time, since the headers may arrive split over
        // several reads.
        UpgradeResponse response = WebSocketUpgrade_ParseResponse(opening_.data(), opening_.size(), key);
        if (response.outcome == UpgradeParse::NeedMore) continue;
        if (response.outcome == UpgradeParse::Refused) {
            FailOpening(response.wrongStatus ? "Socket(%d): Bad response (error code %u)\n"
                                             : "Socket(%d): WebSocket upgrade failed (error code %u)\n",
                        0);
            return false;
        }
        // The server may send frames right behind its headers: of 170 bytes with a 150-byte
        // header, the last 20 go to the frame reader instead of being lost.
        reader_.Feed(opening_.data() + response.headerLength, opening_.size() - response.headerLength);
        opening_.clear();
        break;
    }
    DebugConsolePrintf("Socket(%d): WebSocket connection established\n", socketId_);
    std::lock_guard lock(connectionLock_);
    open_ = true;
    connectionCondition_.notify_all();
    return true;
}

// Only marks the connection as closed for the game; the thread goes on until its caller decides
// what remains to be done.
void SocketWebSocketClient::PeerGone(bool tooLarge)
{
    if (tooLarge) DebugConsolePrintf("Socket(%d): WebSocket message too large\n", socketId_);
    else DebugConsolePrintf("Socket(%d) - Lost connection to %s\n", socketId_, url_.host.c_str());
    std::lock_guard lock(receiveLock_);
    peerClosed_ = true;
}

// Takes the events the reader has completed; false once the stream is over.
bool SocketWebSocketClient::TakeEvents()
{
    WebSocketEvent event;
    while (reader_.Next(&event)) {
        switch (event.kind) {
        case WebSocketEvent::Message: {
            std::lock_guard lock(receiveLock_);
            receivedBytes_ += event.payload.size();
            received_.push_back(ReceivedMessage{std::move(event.payload), event.isText});
            break;
        }
        case WebSocketEvent::Ping: {
            OutgoingFrame pong;
            // The pong repeats the ping's payload, as the WebSocket protocol requires.
            WebSocketFrame_Append(&pong.bytes, WebSocketOp_Pong, event.payload.data(), event.payload.size(), true);
            outgoing_.push_back(std::move(pong));
            break;
        }
        case WebSocketEvent::Pong: break;
        case WebSocketEvent::Close: {
            OutgoingFrame reply;
            // Echoes the two status bytes and drops the reason: a close with status 1000 and the
            // text "bye" has 5 payload bytes, and the reply carries 2.
            size_t echoed = event.closeStatus >= 0 ? 2 : 0;
            WebSocketFrame_Append(&reply.bytes, WebSocketOp_Close, event.payload.data(), echoed, true);
            outgoing_.push_back(std::move(reply));
            PeerGone(false);
            return false;
        }
        // A broken stream gets no close reply; the connection is only marked as closed.
        case WebSocketEvent::Failure:
            PeerGone(event.failure == "frame too large" || event.failure == "message too large");
            return false;
        }
    }
    return true;
}

// Writes what it can of the outgoing frames; false when the stream failed.
bool SocketWebSocketClient::FlushOutgoing()
{
    while (!outgoing_.empty()) {
        OutgoingFrame& frame = outgoing_.front();
        int64_t sent = WriteSome(frame.bytes.data() + frame.written, frame.bytes.size() - frame.written);
        if (sent < 0) return false;
        // The stream takes no more for now. The frame keeps its position, and Run waits until the
        // socket is writable.
        if (sent == 0) return true;
        frame.written += size_t(sent);
        // If 600 of 1000 bytes were taken, the next write starts at byte 600; no other frame may
        // come between.
        if (frame.written < frame.bytes.size()) continue;
        if (frame.isPacket) {
            std::lock_guard lock(sendLock_);
            // Clearing the flag and removing the packet under one lock lets Send and Receive see
            // either a packet in progress or a free slot, never half of each.
            sending_ = false;
            if (!queue_.empty()) queue_.pop_front();
        }
        outgoing_.pop_front();
    }
    return true;
}

void SocketWebSocketClient::Run()
{
    if (!Open()) return;
    // Frames that came with the upgrade response are handled before the first wait, since the
    // socket may not signal again for them.
    bool reading = TakeEvents();
    std::vector<uint8_t> chunk(kReadChunk);
    while (!stop_) {
        {
            std::lock_guard lock(sendLock_);
            // The packet is copied into a frame but stays at the front of queue_, where it holds
            // back the next one until FlushOutgoing removes it.
            if (handOver_ && !queue_.empty()) {
                OutgoingFrame frame;
                frame.isPacket = true;
                const WebSocketPacket& packet = queue_.front();
                WebSocketFrame_Append(&frame.bytes, packet.isText ? WebSocketOp_Text : WebSocketOp_Binary, packet.bytes.data(),
                                      packet.bytes.size(), true);
                outgoing_.push_back(std::move(frame));
            }
            handOver_ = false;
        }
        if (!FlushOutgoing()) {
            // Once reading has ended, PeerGone has already run, so the loss is not reported twice.
            if (reading) PeerGone(false);
            return;
        }
        bool backlog;
        {
            std::lock_guard lock(receiveLock_);
            // At the cap the thread stops reading, and TCP then slows the sender down. The test is
            // made once per pass, so the total can go past the cap by what one pass reads.
            backlog = receivedBytes_ >= kWebSocketMessageCap;
        }
        bool wantRead = reading && !backlog;
        // Polling the socket would not show bytes the TLS stream already holds, so they are read
        // before any wait.
        if (wantRead && tls_ && tls_->HasPendingBytes()) {
            int64_t got = ReadSome(chunk.data(), chunk.size());
            if (got > 0) {
                reader_.Feed(chunk.data(), size_t(got));
                reading = TakeEvents();
                continue;
            }
        }
        // A full backlog also clears wantRead, hence the separate test of reading: in that case
        // the thread must go on to wait for Receive's signal.
        if (!wantRead && outgoing_.empty() && !reading) {
            // The server has closed and our reply is out: nothing is left to do but wait for the end.
            while (!stop_)
                if (NetSocket_Wait(-1, 0, wake_, -1) & NetWait_Wake) NetWake_Drain(wake_);
            return;
        }
        uint32_t events = (wantRead ? uint32_t(NetWait_Read) : 0u) | (outgoing_.empty() ? 0u : uint32_t(NetWait_Write));
        // With no events wanted the socket is left out, because poll() reports errors and hang-ups
        // even unasked and the loop would spin. Only a wake-up ends the wait then.
        uint32_t ready = NetSocket_Wait(events != 0 ? socket_ : -1, events, wake_, -1);
        if (ready & NetWait_Wake) NetWake_Drain(wake_);
        if (wantRead && (ready & (NetWait_Read | NetWait_Error))) {
            // Reads until nothing is ready, which also empties what the TLS stream has buffered.
            for (;;) {
                int64_t got = ReadSome(chunk.data(), chunk.size());
                if (got == 0) break;
                if (got < 0) {
                    PeerGone(false);
                    reading = false;
                    break;
                }
                reader_.Feed(chunk.data(), size_t(got));
                reading = TakeEvents();
                // The close reply queued by TakeEvents is still written by the next pass.
                if (!reading) break;
            }
        }
    }
}

}  // namespace

// Returns at once while the opening goes on in the thread. A failed start still yields an object,
// whose CheckConnection gives 2.
std::unique_ptr<WebSocketClient> WebSocketClient_Open(int32_t socketId, const WebSocketUrl& url, const std::string& subProtocol)
{
    return std::make_unique<SocketWebSocketClient>(socketId, url, subProtocol);
}
