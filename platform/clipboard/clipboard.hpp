// The system clipboard: what Copy and Cut offer to other applications, and what Paste reads back
// from them. No GTK, GDK or X11 type appears here.
//
// Two back ends share this interface. The GTK one works on the CLIPBOARD selection of the X
// display that the window layer's X11 loop opened (PRIMARY is not used). A write offers
// "text/html" (the bytes exactly as given) when there is HTML, and the text targets
// (UTF8_STRING, "text/plain;charset=utf-8", TEXT, STRING ...) always. Reads are asynchronous only:
// the clipboard belongs to another process that may answer late or never, and a nested wait
// would run window events and timers in the middle of a paste. The in-memory back end stands
// in for the other application in tests and in the headless shell.
//
// A read asks for the flavours it wants; the answer holds what the owner offered of them,
// decoded into UTF-8 (see decode_html_flavour and decode_text_flavour). With `image` asked
// for, the first of PNG, JPEG, GIF, WebP and TIFF offered is read (decoded into RGBA) and no
// text is read at all. `done` runs exactly once on the main thread, never inside read(); on the
// GTK back end it runs from the GLib dispatch of the loop, outside the loop's handler, so it
// should only post what it got to the loop (window::Proxy) and leave the paste to the handler.
// Once the SystemClipboard is gone, answers still outstanding are dropped without a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace morv::clipboard {

// An HTML reply larger than this is treated as absent (the text flavour is used instead).
inline constexpr std::size_t MAX_HTML_FLAVOUR_BYTES = 8 * 1024 * 1024;
// The limits of a pasted image, as for local image files.
inline constexpr std::size_t MAX_IMAGE_FLAVOUR_BYTES = 64 * 1024 * 1024;
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 33'554'432;

// The image targets Paste looks for, in order of preference.
inline constexpr std::string_view IMAGE_TARGETS[] = {"image/png", "image/jpeg", "image/gif", "image/webp",
                                                     "image/tiff"};

// 8-bit RGBA, rows top to bottom, no padding, alpha not premultiplied.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// What a copy puts on the clipboard.
struct Offer {
    std::string text;
    std::optional<std::string> html;  // offered as "text/html" when present
};

struct ReadRequest {
    bool image = false;
    bool html = false;
    bool text = true;
};

struct ReadAnswer {
    std::optional<RgbaImage> image;
    std::optional<std::string> html;  // UTF-8, not only white space, at most MAX_HTML_FLAVOUR_BYTES
    std::optional<std::string> text;  // UTF-8
    // Something was offered that could not be read (an image that does not decode); then
    // nothing else is set and nothing is pasted.
    std::optional<Error> error;

    bool empty() const { return !image && !html && !text && !error; }
};

using ReadDone = std::function<void(ReadAnswer answer)>;

// The bytes of a "text/html" reply as UTF-8: a byte-order mark FF FE or FE FF means UTF-16 (little
// or big endian) and is converted, EF BB BF is dropped, ill-formed sequences become U+FFFD and
// trailing NUL bytes (and NUL code units) are dropped. None when the bytes are more than
// MAX_HTML_FLAVOUR_BYTES, or the text is empty or only white space.
std::optional<std::string> decode_html_flavour(std::string_view bytes);
// The bytes of a UTF-8 text reply: trailing NULs dropped, ill-formed sequences repaired. None
// when nothing is left.
std::optional<std::string> decode_text_flavour(std::string_view bytes);
// The first picture of an encoded image of one of IMAGE_TARGETS, within the image limits.
Result<RgbaImage> decode_image_flavour(std::string_view target, std::string_view bytes);

// The other application of the in-memory back end, shared between the test and the clipboard.
class MemoryOwner {
public:
    using Targets = std::vector<std::pair<std::string, std::string>>;  // target, bytes

    // What the clipboard holds from now on (our own writes land here too).
    void offer(Targets targets) { targets_ = std::move(targets); }
    void clear() { targets_.clear(); }
    const Targets& targets() const { return targets_; }
    std::optional<std::string> bytes(std::string_view target) const;

    // A silent owner never answers: reads stay outstanding until it speaks again.
    void set_silent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }
    // Writes are refused while this is set.
    void set_refuse_writes(bool refuse) { refuse_writes_ = refuse; }
    bool refuse_writes() const { return refuse_writes_; }

private:
    Targets targets_;
    bool silent_ = false;
    bool refuse_writes_ = false;
};

namespace detail {
class Backend;
}

class SystemClipboard {
public:
    // The GTK back end on the default display. Fails with "no display" unless the window layer's
    // X11 loop is open.
    static Result<SystemClipboard> open_gtk();
    static SystemClipboard open_memory(std::shared_ptr<MemoryOwner> owner);

    SystemClipboard(SystemClipboard&&) noexcept;
    SystemClipboard& operator=(SystemClipboard&&) noexcept;
    ~SystemClipboard();

    // Takes the clipboard with the offer. Fails when the system refused it; Cut deletes only
    // after a write that succeeded.
    Result<void> write(Offer offer);
    void read(ReadRequest request, ReadDone done);
    // Reads asked for and not answered yet.
    std::size_t outstanding() const;
    // The in-memory back end answers its outstanding reads here (unless its owner is silent);
    // the GTK back end's answers come through the loop, and this does nothing.
    void dispatch_pending();
    // At quit: hands what we offer to a clipboard manager, if one runs, since an X11 selection
    // ends with its owner. Runs a short nested wait for the manager.
    void store_at_quit();

private:
    explicit SystemClipboard(std::unique_ptr<detail::Backend> backend);
    std::unique_ptr<detail::Backend> backend_;
};

}  // namespace morv::clipboard
