/*
 * Loads libcurl at run time into a table of function pointers. curl_library runs open_library on
 * first use and then keeps handing out the same table or the same error, so a missing library
 * becomes an ordinary failure.
 */
#include "platform/http/detail/curl_library.hpp"

#include <string>
#include <type_traits>

#include <dlfcn.h>

namespace morv::http::detail {

namespace {

// The OpenSSL build of the library the program is built against (its ABI has kept this name).
constexpr const char* SONAME = "libcurl.so.4";

Result<CurlLibrary> open_library() {
    // RTLD_NOW brings unresolved symbols to light here instead of in a later call, and RTLD_LOCAL
    // keeps the library's names out of other objects' lookups.
    void* handle = dlopen(SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return fail(std::string("remote images need ") + SONAME + ", which could not be loaded" +
                    (why ? std::string(": ") + why : std::string()));
    }
    CurlLibrary lib{};
    std::string missing;
    auto bind = [&](auto& field, const char* name) {
        // The cast takes its type from the field itself, so each name must match its field; the
        // compiler cannot check that.
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(dlsym(handle, name));
        // Only the first missing name is kept for the message.
        if (!field && missing.empty())
            missing = name;
    };
    bind(lib.global_init, "curl_global_init");
    bind(lib.easy_init, "curl_easy_init");
    bind(lib.easy_cleanup, "curl_easy_cleanup");
    bind(lib.easy_setopt, "curl_easy_setopt");
    bind(lib.easy_strerror, "curl_easy_strerror");
    bind(lib.slist_append, "curl_slist_append");
    bind(lib.slist_free_all, "curl_slist_free_all");
    bind(lib.multi_init, "curl_multi_init");
    bind(lib.multi_cleanup, "curl_multi_cleanup");
    bind(lib.multi_add_handle, "curl_multi_add_handle");
    bind(lib.multi_remove_handle, "curl_multi_remove_handle");
    bind(lib.multi_perform, "curl_multi_perform");
    bind(lib.multi_poll, "curl_multi_poll");
    bind(lib.multi_wakeup, "curl_multi_wakeup");
    bind(lib.multi_info_read, "curl_multi_info_read");
    // The library stays loaded for the process: transfers may be closing on another thread.
    if (!missing.empty())
        return fail(std::string("remote images need ") + SONAME + ", which lacks " + missing);
    // Runs after the check for missing names, so the pointer is known to be set.
    if (lib.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return fail(std::string("remote images need ") + SONAME + ", which could not be set up");
    return lib;
}

}  // namespace

Result<const CurlLibrary*> curl_library() {
    // Initialised once even when threads race here; a failure is kept as well and not tried again.
    static const Result<CurlLibrary> lib = open_library();
    if (!lib)
        return std::unexpected(lib.error());
    return &*lib;
}

}  // namespace morv::http::detail
