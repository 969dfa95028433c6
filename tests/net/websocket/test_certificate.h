// A self-signed certificate made for a test: a fresh key, the names given as subject alternative
// names ("DNS:localhost,IP:127.0.0.1"), written as PEM for SSL_CERT_FILE and loaded into a server
// context.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

// Owns the key, the certificate and the server context, and frees them together. A server that
// uses the context must be done with it before this object goes.
class TestCertificate {
public:
    TestCertificate(const std::string& commonName, const std::string& alternativeNames, const std::string& pemPath)
    {
        key_ = EVP_RSA_gen(2048);
        certificate_ = X509_new();
        // The field counts from zero, so 2 means X.509 version 3, which extensions require.
        X509_set_version(certificate_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
        // Valid from an hour ago to an hour ahead, so a small clock difference does not matter.
        X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
        X509_set_pubkey(certificate_, key_);
        X509_NAME* name = X509_get_subject_name(certificate_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        // Issuer and subject are the same name, as the certificate is signed with its own key.
        X509_set_issuer_name(certificate_, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, alternativeNames.c_str()},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(certificate_, extension, -1);
            X509_EXTENSION_free(extension);
        }
        // The signature covers the names, dates, key and extensions, so it comes after all of them
        // are set.
        X509_sign(certificate_, key_, EVP_sha256());
        FILE* file = std::fopen(pemPath.c_str(), "w");
        PEM_write_X509(file, certificate_);
        std::fclose(file);
        server_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(server_, certificate_);
        SSL_CTX_use_PrivateKey(server_, key_);
    }
    ~TestCertificate()
    {
        // The context holds its own references to the certificate and key, so the order of these
        // three calls does not matter.
        SSL_CTX_free(server_);
        X509_free(certificate_);
        EVP_PKEY_free(key_);
    }
    SSL_CTX* ServerContext() const { return server_; }

private:
    EVP_PKEY* key_ = nullptr;
    X509* certificate_ = nullptr;
    SSL_CTX* server_ = nullptr;
};
