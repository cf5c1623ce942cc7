// libjxl's decoder, opened on the first JPEG XL image instead of at start: the library and the
// SIMD and colour libraries under it cost every launch their loading and static set-up (a timer
// calibration among them), which only an image in that format needs.
#pragma once

#include <jxl/decode.h>
#include <jxl/encode.h>

#include "base/error.hpp"

namespace morv::image::detail {

struct JxlLibrary {
    decltype(&JxlDecoderCreate) create;
    decltype(&JxlDecoderDestroy) destroy;
    decltype(&JxlDecoderSubscribeEvents) subscribe_events;
    decltype(&JxlDecoderSetKeepOrientation) set_keep_orientation;
    decltype(&JxlDecoderSetUnpremultiplyAlpha) set_unpremultiply_alpha;
    decltype(&JxlDecoderSetInput) set_input;
    decltype(&JxlDecoderReleaseInput) release_input;
    decltype(&JxlDecoderProcessInput) process_input;
    decltype(&JxlDecoderGetBasicInfo) get_basic_info;
    decltype(&JxlDecoderGetExtraChannelInfo) get_extra_channel_info;
    decltype(&JxlDecoderSetPreferredColorProfile) set_preferred_color_profile;
    decltype(&JxlDecoderImageOutBufferSize) image_out_buffer_size;
    decltype(&JxlDecoderSetImageOutBuffer) set_image_out_buffer;
    decltype(&JxlColorEncodingSetToSRGB) color_encoding_set_to_srgb;
};

// The library, opened once for the process from any thread; an error naming it when it is
// missing or lacks a function.
Result<const JxlLibrary*> jxl_library();

}  // namespace morv::image::detail
