// The export benchmarks' document: the large fixture with one of 40 different 320 × 200 pictures
// (PNG and JPEG in turn) after every 45th of its text, written beside it as fixture.md.
#pragma once

#include <fmt/format.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/fixture/fixture.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/image.hpp"

namespace morv::export_bench {

struct ImageFixture {
    fs::ScratchFolder folder;
    std::string markdown;
    std::vector<std::string> sources;  // the image links, in document order

    ImageFixture() {
        std::string text(LARGE_FIXTURE);
        std::size_t at = 0;
        for (int i = 0; i < 40; ++i) {
            std::vector<std::uint8_t> px(320 * 200 * 4);
            for (std::size_t p = 0; p < px.size(); p += 4)
                px[p] = std::uint8_t(p / 9 + i * 5), px[p + 1] = std::uint8_t(p / 31), px[p + 2] = std::uint8_t(i * 6),
                px[p + 3] = 255;
            auto bytes = i % 2 ? image::encode_jpeg(image::PixelView(320, 200, px), 90)
                               : image::encode_png(image::PixelView(320, 200, px));
            if (!bytes)
                std::abort();
            const std::string name = fmt::format("img{}.{}", i, i % 2 ? "jpg" : "png");
            fs::write_bytes(folder / name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            sources.push_back(name);
            at = text.find("\n\n", at + text.size() / 45);
            if (at == std::string::npos)
                std::abort();
            const std::string image = fmt::format("\n\n![picture {}]({})", i, name);
            text.insert(at, image);
            at += image.size();
        }
        markdown = std::move(text);
        fs::write_bytes(folder / "fixture.md", markdown);
    }
};

}  // namespace morv::export_bench
