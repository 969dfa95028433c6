// The table of every OpenSSL function the TLS stream calls, filled by the loader
// (openssl_library.h). OpenSSL's headers still give the types and constants; a function of theirs
// is only ever called through this table, so no program links OpenSSL itself. The headers' macros
// that stand for calls (BIO_set_retry_read, SSL_set_tlsext_host_name, ...) would name the
// functions directly, so their callers spell out the call they stand for.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

// X(library, function): the library is the OpenSslSonames member of the library that exports it.
#define OPENSSL_FUNCTIONS(X)                      \
    X(crypto, BIO_get_data)                       \
    X(crypto, BIO_set_data)                       \
    X(crypto, BIO_set_init)                       \
    X(crypto, BIO_set_flags)                      \
    X(crypto, BIO_clear_flags)                    \
    X(crypto, BIO_get_new_index)                  \
    X(crypto, BIO_meth_new)                       \
    X(crypto, BIO_meth_set_write)                 \
    X(crypto, BIO_meth_set_read)                  \
    X(crypto, BIO_meth_set_ctrl)                  \
    X(crypto, BIO_meth_set_create)                \
    X(crypto, BIO_new)                            \
    X(crypto, ERR_get_error)                      \
    X(crypto, ERR_error_string_n)                 \
    X(crypto, ERR_clear_error)                    \
    X(crypto, X509_verify_cert_error_string)      \
    X(crypto, OPENSSL_init_crypto)                \
    X(ssl, TLS_client_method)                     \
    X(ssl, SSL_CTX_new)                           \
    X(ssl, SSL_CTX_free)                          \
    X(ssl, SSL_CTX_ctrl)                          \
    X(ssl, SSL_CTX_set_default_verify_paths)      \
    X(ssl, SSL_CTX_set_verify)                    \
    X(ssl, SSL_new)                               \
    X(ssl, SSL_free)                              \
    X(ssl, SSL_ctrl)                              \
    X(ssl, SSL_set1_host)                         \
    X(ssl, SSL_set_bio)                           \
    X(ssl, SSL_set_connect_state)                 \
    X(ssl, SSL_connect)                           \
    X(ssl, SSL_write_ex)                          \
    X(ssl, SSL_read_ex)                           \
    X(ssl, SSL_pending)                           \
    X(ssl, SSL_get_error)                         \
    X(ssl, SSL_get_verify_result)

struct OpenSslFunctions {
#define OPENSSL_FUNCTION_POINTER(library, function) decltype(&::function) function = nullptr;
    OPENSSL_FUNCTIONS(OPENSSL_FUNCTION_POINTER)
#undef OPENSSL_FUNCTION_POINTER
};
