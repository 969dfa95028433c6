// TLS over OpenSSL 3 with a BIO of our own: SSL_set_fd would write with a plain send, and a write to
// a peer that has gone would raise SIGPIPE.
#include "platform/net/tls_stream.h"

#include "platform/net/net_socket.h"
#include "platform/net/openssl_functions.h"
#include "platform/net/openssl_library.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>

namespace {

// Set by the first stream made, whose making loaded the table; a loaded table stays. The stream's
// calls and its socket's callbacks then reach it without the loader's lock.
std::atomic<const OpenSslFunctions*> LoadedTable{nullptr};

// Create must have stored a loaded table first; until then the pointer is null. The acquire pairs
// with Create's release, so a thread that sees the pointer also sees the table filled.
const OpenSslFunctions& OpenSsl()
{
    return *LoadedTable.load(std::memory_order_acquire);
}

// The data pointer holds the descriptor's number itself, not an address, so there is nothing to
// free with the BIO.
int SocketOf(BIO* bio)
{
    return int(reinterpret_cast<intptr_t>(OpenSsl().BIO_get_data(bio)));
}

// Old retry flags go first, since a leftover one would make OpenSSL take a real failure for a
// wait. A send that would block sets them again, and Outcome then answers WantWrite.
int BioWrite(BIO* bio, const char* bytes, int length)
{
    OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    int64_t sent = NetSocket_Send(SocketOf(bio), bytes, size_t(length));
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        OpenSsl().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
    return int(sent);
}

// A 0 from the socket goes back without a retry flag, so OpenSSL sees an ended connection rather
// than a pause.
int BioRead(BIO* bio, char* bytes, int length)
{
    OpenSsl().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
    int64_t got = NetSocket_Receive(SocketOf(bio), bytes, size_t(length));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        OpenSsl().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
    return int(got);
}

// OpenSSL flushes the BIO during the handshake and cannot go on without a positive answer, so
// flush gives 1 although nothing is buffered here.
long BioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// OpenSSL refuses to read or write through a BIO that is not marked initialised.
int BioCreate(BIO* bio)
{
    OpenSsl().BIO_set_init(bio, 1);
    return 1;
}

// Built once and shared by the streams. The first call must come after the table is stored, as it
// does in Create.
BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* method = [] {
        const OpenSslFunctions& openSsl = OpenSsl();
        BIO_METHOD* made = openSsl.BIO_meth_new(openSsl.BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zorove socket");
        openSsl.BIO_meth_set_write(made, BioWrite);
        openSsl.BIO_meth_set_read(made, BioRead);
        openSsl.BIO_meth_set_ctrl(made, BioControl);
        openSsl.BIO_meth_set_create(made, BioCreate);
        return made;
    }();
    return method;
}

// Takes the oldest queued error and drops the rest, which could otherwise mislead a later
// SSL_get_error on this thread. With an empty queue the text is the prefix alone, such as "TLS
// context".
std::string OpenSslError(const char* what)
{
    const OpenSslFunctions& openSsl = OpenSsl();
    std::string text = what;
    unsigned long code = openSsl.ERR_get_error();
    if (code != 0) {
        char detail[256];
        openSsl.ERR_error_string_n(code, detail, sizeof detail);
        text += ": ";
        text += detail;
    }
    openSsl.ERR_clear_error();
    return text;
}

bool IsIpLiteral(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

struct TlsStream::State {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
};

TlsStream::TlsStream(State* state) : state_(state) {}

TlsStream::~TlsStream()
{
    // Without a context there may be no table either, so OpenSsl() must not be called. SSL_free
    // accepts the null left by a failed SSL_new; otherwise it frees the BIO too, whose method has
    // no destroy callback, so the socket stays open.
    if (state_->context != nullptr) {
        OpenSsl().SSL_free(state_->ssl);
        OpenSsl().SSL_CTX_free(state_->context);
    }
    delete state_;
}

std::unique_ptr<TlsStream> TlsStream::Create(int socket, const std::string& host, std::string* error)
{
    auto* state = new State;
    // The stream owns the state from here on, so each early return below releases what was made so
    // far.
    std::unique_ptr<TlsStream> stream(new TlsStream(state));
    const OpenSslFunctions* loaded = OpenSslLibrary_Load();
    if (loaded == nullptr) {
        *error = "OpenSSL could not be loaded";
        return nullptr;
    }
    LoadedTable.store(loaded, std::memory_order_release);
    const OpenSslFunctions& openSsl = OpenSsl();
    state->context = openSsl.SSL_CTX_new(openSsl.TLS_client_method());
    if (state->context == nullptr) {
        *error = OpenSslError("TLS context");
        return nullptr;
    }
    openSsl.SSL_CTX_ctrl(state->context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    openSsl.SSL_CTX_set_default_verify_paths(state->context);
    openSsl.SSL_CTX_set_verify(state->context, SSL_VERIFY_PEER, nullptr);
    state->ssl = openSsl.SSL_new(state->context);
    if (state->ssl == nullptr) {
        *error = OpenSslError("TLS session");
        return nullptr;
    }
    // Peer verification alone would accept a valid certificate issued for another host; this ties
    // it to the requested one.
    if (openSsl.SSL_set1_host(state->ssl, host.c_str()) != 1) {
        *error = OpenSslError("TLS host name");
        return nullptr;
    }
    // Server name indication carries names only; an address literal is never sent there.
    if (!IsIpLiteral(host)) {
        openSsl.SSL_ctrl(state->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                         const_cast<char*>(host.c_str()));
    }
    BIO* bio = openSsl.BIO_new(SocketMethod());
    if (bio == nullptr) {
        *error = OpenSslError("TLS socket");
        return nullptr;
    }
    openSsl.BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(socket)));
    // The session takes over the BIO. Passing it for both directions uses up its single reference,
    // so it must not be freed here.
    openSsl.SSL_set_bio(state->ssl, bio, bio);
    openSsl.SSL_set_connect_state(state->ssl);
    return stream;
}

// Must directly follow the SSL call on the same thread, because SSL_get_error also looks at that
// thread's error queue.
TlsStatus TlsStream::Outcome(int result)
{
    const OpenSslFunctions& openSsl = OpenSsl();
    switch (openSsl.SSL_get_error(state_->ssl, result)) {
    case SSL_ERROR_NONE: return TlsStatus::Done;
    case SSL_ERROR_WANT_READ: return TlsStatus::WantRead;
    case SSL_ERROR_WANT_WRITE: return TlsStatus::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return TlsStatus::Closed;
    default: {
        long verify = openSsl.SSL_get_verify_result(state_->ssl);
        error_ = verify != X509_V_OK ? std::string("certificate: ") + openSsl.X509_verify_cert_error_string(verify)
                                     : OpenSslError("TLS");
        // The certificate branch does not go through OpenSslError, so its queued errors are
        // dropped here.
        openSsl.ERR_clear_error();
        return TlsStatus::Failed;
    }
    }
}

TlsStatus TlsStream::Handshake()
{
    return Outcome(OpenSsl().SSL_connect(state_->ssl));
}

// After WantRead or WantWrite, wait for that readiness and repeat the call with the same buffer
// and length, as OpenSSL requires in its default mode.
TlsStatus TlsStream::Write(const void* bytes, size_t length, size_t* count)
{
    *count = 0;
    TlsStatus status = Outcome(OpenSsl().SSL_write_ex(state_->ssl, bytes, length, count));
    return status;
}

TlsStatus TlsStream::Read(void* bytes, size_t length, size_t* count)
{
    *count = 0;
    return Outcome(OpenSsl().SSL_read_ex(state_->ssl, bytes, length, count));
}

// Reading 100 bytes of a 300-byte record leaves 200 here, while the socket itself may have nothing
// more to report.
bool TlsStream::HasPendingBytes() const
{
    return OpenSsl().SSL_pending(state_->ssl) > 0;
}
