// Packing a Word-sized package, 10 MB of XML parts and 20 MB of media, next to zlib's
// compress2 at level 6 over the same bytes: the package's own work (CRC-32, headers, copying
// into one buffer) should be small beside deflate. BM_PackRatio times both sides alternately in
// one run and prints MB/s and `ratio`, compress2's time over ours (goal: at least 1 / 1.1), and
// `ratio_xml_only` against compress2 over the XML parts alone (media stored, not deflated).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <random>

#include "platform/zip/zip.hpp"

namespace morv::zip {
namespace {

struct Inputs {
    std::vector<PackagePart> xml, media;
    std::size_t bytes = 0;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs in;
        std::mt19937 random(3);
        for (int part = 0; part < 10; ++part) {
            std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document><w:body>";
            for (int i = 0; xml.size() < 1000000; ++i)
                xml += "<w:p><w:pPr><w:spacing w:after=\"60\"/></w:pPr><w:r><w:t xml:space=\"preserve\">Paragraph " +
                       std::to_string(i * 7919 % 100003) + " of part " + std::to_string(part) +
                       ", with ordinary words that repeat the way prose does.</w:t></w:r></w:p>";
            xml += "</w:body></w:document>";
            in.bytes += xml.size();
            in.xml.push_back({"word/part" + std::to_string(part) + ".xml", std::move(xml)});
        }
        for (int m = 0; m < 4; ++m) {
            std::string bytes(5000000, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            in.bytes += bytes.size();
            in.media.push_back({"word/media/image" + std::to_string(m + 1) + ".png", std::move(bytes)});
        }
        return in;
    }();
    return in;
}

std::size_t pack(const Inputs& in) {
    ZipPackage package;
    for (const PackagePart& p : in.xml)
        if (!add_package_part(package, p.name, p.data, false))
            std::abort();
    for (const PackagePart& p : in.media)
        if (!add_package_part(package, p.name, p.data, true))
            std::abort();
    auto bytes = finish_package(std::move(package));
    if (!bytes)
        std::abort();
    return bytes->size();
}

std::size_t compress_each(const Inputs& in, bool media) {
    std::size_t total = 0;
    std::string out;
    for (const auto* list : {&in.xml, media ? &in.media : &in.xml})
        for (const PackagePart& p : *list) {
            uLongf n = compressBound(uLong(p.data.size()));
            out.resize(n);
            if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(p.data.data()),
                          uLong(p.data.size()), 6) != Z_OK)
                std::abort();
            total += n;
        }
    return total;
}

void BM_PackRatio(benchmark::State& state) {
    const Inputs& in = inputs();
    double ours = 0, theirs = 0, theirs_xml = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pack(in));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(compress_each(in, true));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(compress_each(in, false));
        auto t3 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        theirs_xml += std::chrono::duration<double>(t3 - t2).count() / 2;  // the XML went through twice
    }
    double mb = double(in.bytes) * double(state.iterations()) / 1e6;
    state.counters["morv_MB/s"] = mb / ours;
    state.counters["compress2_MB/s"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    // The stricter reading: compress2 over the XML parts alone, the media not even copied.
    state.counters["ratio_xml_only"] = theirs_xml / ours;
}
BENCHMARK(BM_PackRatio)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace morv::zip
