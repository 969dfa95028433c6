// A TLS server on 127.0.0.1 for the certificate tests: a key and a self-signed certificate made in
// memory for one name (an IP address or a DNS name), written as PEM for the transfer layer's
// test-only authority setter. Each connection gets one canned response; the server stops when
// destroyed.
#pragma once

#include "platform/http/local_http_server.h"

#include "temp_folder.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

class LocalTlsServer {
public:
    // `subjectName` is "IP:127.0.0.1" or "DNS:<name>".
    LocalTlsServer(const std::string& subjectName, std::string response) : response_(std::move(response))
    {
        key_ = EVP_EC_gen("P-256");
        certificate_ = X509_new();
        X509_set_version(certificate_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
        X509_set_pubkey(certificate_, key_);
        X509_NAME* name = X509_get_subject_name(certificate_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zorove test"), -1, -1, 0);
        X509_set_issuer_name(certificate_, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, subjectName}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
            X509_add_ext(certificate_, extension, -1);
            X509_EXTENSION_free(extension);
        }
        X509_sign(certificate_, key_, EVP_sha256());
        FILE* file = std::fopen(pemFile_.c_str(), "w");
        PEM_write_X509(file, certificate_);
        std::fclose(file);
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate_);
        SSL_CTX_use_PrivateKey(context_, key_);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // The server's TLS writes go through a plain descriptor: a client that refused the
        // certificate has closed it, and the write must fail rather than end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalTlsServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
        SSL_CTX_free(context_);
        X509_free(certificate_);
        EVP_PKEY_free(key_);
    }

    LocalTlsServer(const LocalTlsServer&) = delete;
    LocalTlsServer& operator=(const LocalTlsServer&) = delete;

    std::string Url(const char* path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& AuthorityFile() const { return pemFile_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            const int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) continue;
            SSL* tls = SSL_new(context_);
            SSL_set_fd(tls, connection);
            if (SSL_accept(tls) == 1) {
                char request[4096];
                SSL_read(tls, request, sizeof request);
                SSL_write(tls, response_.data(), int(response_.size()));
                SSL_shutdown(tls);
            }
            SSL_free(tls);
            close(connection);
        }
    }

    std::string response_;
    EVP_PKEY* key_ = nullptr;
    X509* certificate_ = nullptr;
    SSL_CTX* context_ = nullptr;
    const TempFolder folder_{"ca"};
    const std::string pemFile_ = (folder_ / "authority.pem").string();
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
