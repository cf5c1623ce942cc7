// Installed fonts through fontconfig: exact family lists, generic families and per-character
// fallback. Every call holds one process-wide mutex.
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/text/detail/text_internal.hpp"

namespace morv::text::detail {

namespace {

std::mutex fc_mutex;

// The process's default configuration, which GTK's text layer loads too: one load serves both.
// The reference held keeps it alive should fontconfig later replace the default after a rescan.
FcConfig* config() {
    static FcConfig* c = FcConfigReference(nullptr);
    return c;
}

std::optional<SystemFont> describe(FcPattern* p) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file)
        return std::nullopt;
    int index = 0, slant = FC_SLANT_ROMAN;
    double weight = FC_WEIGHT_REGULAR, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
    FcPatternGetDouble(p, FC_WIDTH, 0, &width);
    // Variable fonts are listed with named-instance indices in the high bits; we read the
    // face itself and set the variations ourselves.
    return SystemFont{reinterpret_cast<const char*>(file), std::uint32_t(index) & 0xFFFF, slant != FC_SLANT_ROMAN,
                      float(FcWeightToOpenTypeDouble(weight)), float(width)};
}

double query_weight(const FontQuery& q) { return q.weight == q.weight ? std::clamp(double(q.weight), 1.0, 1000.0) : 400.0; }

void add_style(FcPattern* p, const FontQuery& q) {
    FcPatternAddDouble(p, FC_WEIGHT, FcWeightFromOpenTypeDouble(query_weight(q)));
    FcPatternAddInteger(p, FC_SLANT, q.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
}

}  // namespace

std::vector<SystemFont> fc_list_family(std::string_view family) {
    std::lock_guard lock(fc_mutex);
    std::vector<SystemFont> out;
    std::string name(family);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SLANT, FC_WEIGHT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(config(), pat, os);
    auto want = lower(family);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            bool exact = false;
            FcChar8* f = nullptr;
            for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &f) == FcResultMatch; ++k)
                if (lower(reinterpret_cast<const char*>(f)) == want)
                    exact = true;
            if (exact)
                if (auto d = describe(p))
                    out.push_back(*d);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return out;
}

std::optional<SystemFont> fc_match_generic(const char* generic, const FontQuery& query) {
    std::lock_guard lock(fc_mutex);
    // The configuration is loaded once, so a match holds for the process: every font collection
    // (a view made fresh has its own) finds it here instead of matching again.
    using Key = std::tuple<std::string, double, bool>;
    static std::map<Key, std::optional<SystemFont>> matches;
    Key key{generic, query_weight(query), query.italic};
    if (auto it = matches.find(key); it != matches.end())
        return it->second;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    add_style(pat, query);
    FcConfigSubstitute(config(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(config(), pat, &result);
    std::optional<SystemFont> out;
    if (match) {
        out = describe(match);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    matches.emplace(std::move(key), out);
    return out;
}

struct FcSortedFonts {
    FcFontSet* set = nullptr;
    FcSortedFonts() = default;
    FcSortedFonts(const FcSortedFonts&) = delete;
    FcSortedFonts& operator=(const FcSortedFonts&) = delete;
    ~FcSortedFonts() {
        std::lock_guard lock(fc_mutex);
        if (set)
            FcFontSetDestroy(set);
    }
};

std::shared_ptr<const FcSortedFonts> fc_sort_for(char32_t cp, const FontQuery& query) {
    auto out = std::make_shared<FcSortedFonts>();
    std::lock_guard lock(fc_mutex);
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    FcCharSetAddChar(cs, cp);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    add_style(pat, query);
    FcConfigSubstitute(config(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    out->set = FcFontSort(config(), pat, FcTrue, nullptr, &result);
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
    return out;
}

std::optional<SystemFont> fc_first_covering(const FcSortedFonts& sorted, char32_t cp) {
    std::lock_guard lock(fc_mutex);
    if (!sorted.set)
        return std::nullopt;
    for (int i = 0; i < sorted.set->nfont; ++i) {
        FcCharSet* have = nullptr;
        if (FcPatternGetCharSet(sorted.set->fonts[i], FC_CHARSET, 0, &have) == FcResultMatch && have &&
            FcCharSetHasChar(have, cp))
            return describe(sorted.set->fonts[i]);
    }
    return std::nullopt;
}

}  // namespace morv::text::detail
