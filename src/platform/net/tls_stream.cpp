// TLS over OpenSSL 3 with a BIO of our own: SSL_set_fd would write with a plain send, and a write to
// a peer that has gone would raise SIGPIPE.
#include "platform/net/tls_stream.h"

#include "platform/net/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

int SocketOf(BIO* bio)
{
    return int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int BioWrite(BIO* bio, const char* bytes, int length)
{
    BIO_clear_retry_flags(bio);
    int64_t sent = NetSocket_Send(SocketOf(bio), bytes, size_t(length));
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_write(bio);
    return int(sent);
}

int BioRead(BIO* bio, char* bytes, int length)
{
    BIO_clear_retry_flags(bio);
    int64_t got = NetSocket_Receive(SocketOf(bio), bytes, size_t(length));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) BIO_set_retry_read(bio);
    return int(got);
}

long BioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zorove socket");
        BIO_meth_set_write(made, BioWrite);
        BIO_meth_set_read(made, BioRead);
        BIO_meth_set_ctrl(made, BioControl);
        BIO_meth_set_create(made, BioCreate);
        return made;
    }();
    return method;
}

std::string OpenSslError(const char* what)
{
    std::string text = what;
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char detail[256];
        ERR_error_string_n(code, detail, sizeof detail);
        text += ": ";
        text += detail;
    }
    ERR_clear_error();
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
    SSL_free(state_->ssl);
    SSL_CTX_free(state_->context);
    delete state_;
}

std::unique_ptr<TlsStream> TlsStream::Create(int socket, const std::string& host, std::string* error)
{
    auto* state = new State;
    std::unique_ptr<TlsStream> stream(new TlsStream(state));
    state->context = SSL_CTX_new(TLS_client_method());
    if (state->context == nullptr) {
        *error = OpenSslError("TLS context");
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(state->context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(state->context);
    SSL_CTX_set_verify(state->context, SSL_VERIFY_PEER, nullptr);
    state->ssl = SSL_new(state->context);
    if (state->ssl == nullptr) {
        *error = OpenSslError("TLS session");
        return nullptr;
    }
    if (SSL_set1_host(state->ssl, host.c_str()) != 1) {
        *error = OpenSslError("TLS host name");
        return nullptr;
    }
    // Server name indication carries names only; an address literal is never sent there.
    if (!IsIpLiteral(host)) SSL_set_tlsext_host_name(state->ssl, host.c_str());
    BIO* bio = BIO_new(SocketMethod());
    if (bio == nullptr) {
        *error = OpenSslError("TLS socket");
        return nullptr;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(socket)));
    SSL_set_bio(state->ssl, bio, bio);
    SSL_set_connect_state(state->ssl);
    return stream;
}

TlsStatus TlsStream::Outcome(int result)
{
    switch (SSL_get_error(state_->ssl, result)) {
    case SSL_ERROR_NONE: return TlsStatus::Done;
    case SSL_ERROR_WANT_READ: return TlsStatus::WantRead;
    case SSL_ERROR_WANT_WRITE: return TlsStatus::WantWrite;
    case SSL_ERROR_ZERO_RETURN: return TlsStatus::Closed;
    default: {
        long verify = SSL_get_verify_result(state_->ssl);
        error_ = verify != X509_V_OK ? std::string("certificate: ") + X509_verify_cert_error_string(verify)
                                     : OpenSslError("TLS");
        ERR_clear_error();
        return TlsStatus::Failed;
    }
    }
}

TlsStatus TlsStream::Handshake()
{
    return Outcome(SSL_connect(state_->ssl));
}

TlsStatus TlsStream::Write(const void* bytes, size_t length, size_t* count)
{
    *count = 0;
    TlsStatus status = Outcome(SSL_write_ex(state_->ssl, bytes, length, count));
    return status;
}

TlsStatus TlsStream::Read(void* bytes, size_t length, size_t* count)
{
    *count = 0;
    return Outcome(SSL_read_ex(state_->ssl, bytes, length, count));
}

bool TlsStream::HasPendingBytes() const
{
    return SSL_pending(state_->ssl) > 0;
}
