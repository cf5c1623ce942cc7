// The state of a document being built, shared by the sources of the writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/pdf/detail/fonts.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf::detail {

// What the content stream has set, so that nothing is set twice; saved and restored with q/Q.
struct GraphicsState {
    std::optional<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> fill, stroke;
    std::optional<float> line_width, miter_limit;
    std::uint8_t fill_alpha = 255, stroke_alpha = 255;
    int text_mode = 0;
};

struct Link {
    Rect rect;  // drawing units
    bool uri;
    std::string target;  // the URI, or the destination's key
};

struct Resources {
    std::set<std::uint32_t> fonts, images, states;
};

struct PageContent {
    PageSize size;
    float scale;
    std::string content;  // uncompressed while the page is open
    Resources resources;
    std::vector<Link> links;
};

struct ImageObject {
    std::uint32_t width, height;
    std::string data;  // as stored: Flate or DCT
    bool jpeg;
    std::string mask;  // Flate-compressed alpha; empty without one
};

// A destination's key in the name tree: its name as a UTF-16BE text string with a BOM.
std::string destination_key(std::string_view name);

}  // namespace morv::pdf::detail

struct morv::pdf::Page::State {
    detail::PageContent page;
    std::vector<detail::GraphicsState> states{1};
    std::vector<bool> clips;  // pushed clips; false for one that was skipped
};

struct morv::pdf::Document::Impl {
    DocumentOptions options;
    std::optional<std::string> title, creator;
    std::vector<OutlineItem> outline;
    std::map<std::string, Destination> destinations;  // by key, in byte order

    std::map<std::pair<std::uint64_t, std::uint32_t>, std::shared_ptr<detail::SourceFace>> faces;
    std::vector<std::unique_ptr<detail::FontInstance>> fonts;
    std::map<std::tuple<std::uint64_t, std::uint32_t, std::vector<float>>, std::uint32_t> instances;
    std::vector<detail::ImageObject> images;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> alpha_states;  // (fill, stroke) alpha
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> alpha_index;

    std::optional<Page::State> open;
    std::optional<Page> surface;
    std::vector<detail::PageContent> pages;  // finished, content compressed
    bool finished = false;
};
