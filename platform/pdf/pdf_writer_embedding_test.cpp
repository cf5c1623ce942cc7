// Whether a face may be embedded: the OS/2 embedding flags, a missing or short OS/2 table,
// collection indices, and bytes that are not a font, on fonts altered with fonttools; and the
// writer's refusal of faces it cannot embed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pdf/pdf.hpp"
#include "platform/pdf/testing/pdf_testing.hpp"

namespace morv::pdf {
namespace {

using testing::run_tool;

// Writes one altered copy of the font in argv[1] per case into the folder argv[2].
const char* const ALTER = R"(import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.ttCollection import TTCollection
source, folder = sys.argv[1], sys.argv[2]
for flags in (0x0000, 0x0004, 0x0008, 0x0002, 0x0100, 0x0200, 0x000A, 0x0104, 0x0208, 0x030E):
    font = TTFont(source)
    font['OS/2'].fsType = flags
    font.save(f'{folder}/fstype-{flags:04x}.ttf')
font = TTFont(source)
del font['OS/2']
font.save(f'{folder}/no-os2.ttf')
for length in (77, 78):
    font = TTFont(source)
    raw = font.getTableData('OS/2')
    table = DefaultTable('OS/2')
    table.data = b'\0\0' + raw[2:length]  # version 0, whose fields end at byte 78
    font['OS/2'] = table
    font.save(f'{folder}/os2-{length}.ttf')
collection = TTCollection()
collection.fonts = [TTFont(source), TTFont(source)]
collection.save(f'{folder}/pair.ttc')
)";

class PdfWriterEmbedding : public ::testing::Test {
protected:
    testing::ScratchFolder folder;

    text::FontData altered(const std::string& name) {
        auto data = text::FontData::from_file((folder / name).string());
        EXPECT_TRUE(data.has_value()) << name;
        return data.value_or(text::FontData());
    }
};

TEST_F(PdfWriterEmbedding, TheEmbeddabilityTable) {
    // Nunito Sans is a static TrueType face with fsType 0.
    auto source = folder / "source.ttf";
    auto bytes = testing::builtin("nunito_sans").bytes();
    testing::write_bytes(source, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    testing::write_bytes(folder / "alter.py", ALTER);
    auto made = run_tool(folder, {"/usr/bin/python3", (folder / "alter.py").string(), source.string(),
                                  folder.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;

    struct Row {
        const char* file;
        std::uint32_t index;
        bool permitted;
    };
    const Row table[] = {
        {"fstype-0000.ttf", 0, true},   // installable
        {"fstype-0004.ttf", 0, true},   // preview and print
        {"fstype-0008.ttf", 0, true},   // editable
        {"fstype-0002.ttf", 0, false},  // restricted licence
        {"fstype-0100.ttf", 0, false},  // no subsetting
        {"fstype-0200.ttf", 0, false},  // bitmaps only
        {"fstype-000a.ttf", 0, false},  // restricted among others
        {"fstype-0104.ttf", 0, false},
        {"fstype-0208.ttf", 0, false},
        {"fstype-030e.ttf", 0, false},
        {"no-os2.ttf", 0, false},
        {"os2-77.ttf", 0, false},  // too short to hold the fields
        {"os2-78.ttf", 0, true},
        {"fstype-0000.ttf", 1, false},  // a single font has only face 0
        {"pair.ttc", 0, true},
        {"pair.ttc", 1, true},
        {"pair.ttc", 2, false},  // beyond the collection
    };
    for (const Row& row : table)
        EXPECT_EQ(font_permits_pdf_embedding(altered(row.file), row.index), row.permitted)
            << row.file << " face " << row.index;

    // The collection's second face embeds and draws.
    Document doc;
    auto font = doc.embed_font(altered("pair.ttc"), 1, {});
    ASSERT_TRUE(font.has_value());
    EXPECT_FALSE(doc.embed_font(altered("pair.ttc"), 2, {}).has_value());
}

TEST_F(PdfWriterEmbedding, FacesThatCannotBeEmbeddedAreRefused) {
    const std::string refused = "Could not embed a positioned font instance";
    auto inter = testing::builtin("inter");
    // FreeType reads an index's upper half as a named instance; it is still not a face.
    EXPECT_FALSE(font_permits_pdf_embedding(inter, 0x10000));
    EXPECT_TRUE(font_permits_pdf_embedding(inter, 0));
    EXPECT_FALSE(font_permits_pdf_embedding(text::FontData(), 0));

    std::vector<std::byte> junk(4096, std::byte{0x5A});
    for (std::size_t i = 0; i < 4; ++i)
        junk[i] = std::byte("true"[i]);
    auto garbage = text::FontData::from_bytes(junk);
    EXPECT_FALSE(font_permits_pdf_embedding(garbage, 0));

    Document doc;
    for (auto [data, index] : {std::pair{garbage, 0u}, std::pair{inter, 1u}, std::pair{inter, 0x10000u},
                               std::pair{text::FontData(), 0u}}) {
        auto font = doc.embed_font(data, index, {});
        ASSERT_FALSE(font.has_value());
        EXPECT_EQ(font.error().text, refused);
    }
    // Colour bitmaps have no outlines to embed.
    auto emoji = text::FontData::from_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
    ASSERT_TRUE(emoji.has_value());
    EXPECT_FALSE(font_permits_pdf_embedding(*emoji, 0));
    EXPECT_FALSE(doc.embed_font(*emoji, 0, {}).has_value());
    EXPECT_EQ(doc.font_count(), 0u);

    // A glyph the font does not have is an error, and nothing is drawn.
    auto font = doc.embed_font(inter, 0, {});
    ASSERT_TRUE(font.has_value());
    Page& page = doc.begin_page(A4);
    TextGlyph beyond[] = {{60000, 10, 10, 0, 1}};
    auto drawn = page.draw_text({*font, 12, {}, "x", beyond});
    ASSERT_FALSE(drawn.has_value());
    TextGlyph outside[] = {{5, 10, 10, 0, 4}};
    EXPECT_FALSE(page.draw_text({*font, 12, {}, "x", outside}).has_value());
    doc.finish_page();
    auto bytes = doc.finish();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->find("/Font"), std::string::npos);
}

}  // namespace
}  // namespace morv::pdf
