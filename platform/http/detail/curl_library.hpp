// libcurl, opened by the first agent instead of at start: the library and the two dozen it
// needs (its TLS, Kerberos, LDAP, SSH and name libraries among them) cost every launch their
// loading and relocation, which only a remote image needs.
#pragma once

#include <curl/curl.h>

#include "base/error.hpp"

namespace morv::http::detail {

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
};

// The library, opened and set up once for the process from any thread; an error naming it when
// it is missing or lacks a function.
Result<const CurlLibrary*> curl_library();

}  // namespace morv::http::detail
