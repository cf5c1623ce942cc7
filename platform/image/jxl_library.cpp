/*
 * Loads libjxl at run time, so a program without it still starts and only JPEG XL decoding fails.
 * The first request opens the library and fills a table of function pointers; the result, table or
 * error, is kept in a static and shared by later calls. A failed load is therefore not tried again
 * in the same process.
 */
#include "platform/image/detail/jxl_library.hpp"

#include <string>
#include <type_traits>

#include <dlfcn.h>
#include <jxl/version.h>

namespace morv::image::detail {

namespace {

// Two steps, so that the argument is expanded before it is quoted: a minor version of 7 gives "7",
// not the macro's name.
#define MORV_JXL_STRING2(x) #x
#define MORV_JXL_STRING(x) MORV_JXL_STRING2(x)
// The soname of the version built against: major.minor before 1.0, the major after.
#if JPEGXL_MAJOR_VERSION == 0
constexpr const char* SONAME = "libjxl.so.0." MORV_JXL_STRING(JPEGXL_MINOR_VERSION);
#else
constexpr const char* SONAME = "libjxl.so." MORV_JXL_STRING(JPEGXL_MAJOR_VERSION);
#endif

Result<JxlLibrary> open_library() {
    void* handle = dlopen(SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its message when read and may return null, so it is called once and
        // checked.
        const char* why = dlerror();
        return fail(std::string("JPEG XL images need ") + SONAME + ", which could not be loaded" +
                    (why ? std::string(": ") + why : std::string()));
    }
    JxlLibrary lib{};
    std::string missing;
    // Casts each symbol to its field's own type. The compiler cannot check that name and field
    // belong together, so a wrong pair would show only when called. Binding goes on after a
    // failure, but the first missing name is the one reported.
    auto bind = [&](auto& field, const char* name) {
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(dlsym(handle, name));
        if (!field && missing.empty())
            missing = name;
    };
    bind(lib.create, "JxlDecoderCreate");
    bind(lib.destroy, "JxlDecoderDestroy");
    bind(lib.subscribe_events, "JxlDecoderSubscribeEvents");
    bind(lib.set_keep_orientation, "JxlDecoderSetKeepOrientation");
    bind(lib.set_unpremultiply_alpha, "JxlDecoderSetUnpremultiplyAlpha");
    bind(lib.set_input, "JxlDecoderSetInput");
    bind(lib.release_input, "JxlDecoderReleaseInput");
    bind(lib.process_input, "JxlDecoderProcessInput");
    bind(lib.get_basic_info, "JxlDecoderGetBasicInfo");
    bind(lib.get_extra_channel_info, "JxlDecoderGetExtraChannelInfo");
    bind(lib.set_preferred_color_profile, "JxlDecoderSetPreferredColorProfile");
    bind(lib.image_out_buffer_size, "JxlDecoderImageOutBufferSize");
    bind(lib.set_image_out_buffer, "JxlDecoderSetImageOutBuffer");
    bind(lib.color_encoding_set_to_srgb, "JxlColorEncodingSetToSRGB");
    // The library stays loaded for the process: decoders may be in use on any thread.
    if (!missing.empty())
        return fail(std::string("JPEG XL images need ") + SONAME + ", which lacks " + missing);
    return lib;
}

}  // namespace

Result<const JxlLibrary*> jxl_library() {
    static const Result<JxlLibrary> lib = open_library();
    if (!lib)
        return std::unexpected(lib.error());
    // Points into the static, so callers share one table and must not free it.
    return &*lib;
}

}  // namespace morv::image::detail
