#include "platform/net/detail/idna.hpp"

#include <unicode/uidna.h>

#include <cstdint>

namespace morv::net::detail {
namespace {

// The errors of the checks that the URL Standard switches off.
constexpr std::uint32_t IGNORED_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One processor for the whole program: ICU's UTS #46 objects are immutable once opened and may
// be used from several threads at once.
const UIDNA* processor() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* p = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        return U_SUCCESS(status) ? p : nullptr;
    }();
    return idna;
}

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain) {
    if (domain.size() > MAX_IDNA_INPUT)
        return fail("host name too long for IDNA");
    const UIDNA* idna = processor();
    if (idna == nullptr)
        return fail("IDNA is not available");
    std::string out(domain.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                      out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || length < 0)
            return fail("IDNA failed");
        if ((info.errors & ~IGNORED_ERRORS) != 0)
            return fail("host name refused by IDNA");
        out.resize(static_cast<std::size_t>(length));
        // The ASCII name is what gets parsed again (a saved reference, a redirect): a name that
        // fits the cap only in Unicode would be refused then.
        if (out.size() > MAX_IDNA_INPUT)
            return fail("host name too long for IDNA");
        return out;
    }
    return fail("IDNA failed");
}

}  // namespace morv::net::detail
