// The program's reader as the writer sees it. Until the Markdown reader is linked in here the
// table is empty: the writer then proves nothing and writes its safe forms, and open_file reads
// no document.
#include "core/markdown/write.hpp"

namespace morv {

const MarkdownReader& markdown_reader() {
    static const MarkdownReader reader;
    return reader;
}

}  // namespace morv
