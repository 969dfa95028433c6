// A TLS client stream over one of the network layer's sockets, through OpenSSL. The peer's
// certificate is verified against the system's trusted roots (SSL_CERT_FILE and SSL_CERT_DIR
// override them) and must name the host. OpenSSL reads and writes through our own BIO, whose sends
// pass MSG_NOSIGNAL; OpenSSL itself is loaded when the first stream is made
// (platform/net/openssl_library.h). One thread at a time uses a stream.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

enum class TlsStatus { Done, WantRead, WantWrite, Closed, Failed };

class TlsStream {
public:
    // A stream for the connected socket (which stays the caller's); null with the reason in error,
    // among them OpenSSL that cannot be loaded.
    static std::unique_ptr<TlsStream> Create(int socket, const std::string& host, std::string* error);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // One step of the handshake; Done once it has completed and the certificate verified.
    TlsStatus Handshake();
    // Done with *count bytes written (at least one) or read (at least one); Closed when the peer ended the stream.
    TlsStatus Write(const void* bytes, size_t length, size_t* count);
    TlsStatus Read(void* bytes, size_t length, size_t* count);
    // Whether OpenSSL holds decrypted bytes not yet read, which no poll of the socket would report.
    bool HasPendingBytes() const;
    // The last failure's text.
    const std::string& Error() const { return error_; }

private:
    struct State;
    explicit TlsStream(State* state);
    TlsStatus Outcome(int result);
    State* state_;
    std::string error_;
};
