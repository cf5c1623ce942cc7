/*
 * Reads PEM certificates into an OpenSSL store, from a caller's text or from the embedded bundle,
 * and ties the store's release to the TrustRoots object that wraps it. The bundle is parsed on the
 * first request for it; should it yield no certificate, that call and later ones return a null
 * pointer without another attempt.
 */
#include "platform/http/http.hpp"

#include "platform/http/detail/embedded_roots.hpp"

#include <mutex>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace morv::http {

Result<std::shared_ptr<const TrustRoots>> TrustRoots::from_pem(std::string_view pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr)
        return fail("could not read the root certificates");
    X509_STORE* store = X509_STORE_new();
    std::size_t count = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // The store takes its own reference, so the loop releases its one whether or not the
        // certificate was added.
        if (X509_STORE_add_cert(store, cert) == 1)
            ++count;
        X509_free(cert);
    }
    BIO_free(bio);
    if (count == 0) {
        X509_STORE_free(store);
        return fail("no root certificate in the text");
    }
    return std::shared_ptr<const TrustRoots>(new TrustRoots(store, count));
}

std::shared_ptr<const TrustRoots> TrustRoots::built_in() {
    static std::once_flag once;
    static std::shared_ptr<const TrustRoots> roots;
    std::call_once(once, [] {
        auto loaded = from_pem(std::string_view(morv_public_roots_begin,
                                                static_cast<std::size_t>(morv_public_roots_end - morv_public_roots_begin)));
        if (loaded)
            roots = std::move(*loaded);
    });
    return roots;
}

TrustRoots::~TrustRoots() { X509_STORE_free(static_cast<X509_STORE*>(store_)); }

}  // namespace morv::http
