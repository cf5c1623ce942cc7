// The GTK back end over GtkClipboard on the CLIPBOARD selection. Every read is a chain of
// asynchronous requests (the targets, then each chosen target's contents) carried by one heap
// record that the last callback frees; the answer reaches the caller from an idle callback, so
// never inside read() even when this process owns the clipboard and GTK answers at once.
#include <gtk/gtk.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard/detail/answer.hpp"
#include "platform/clipboard/detail/backend.hpp"

namespace morv::clipboard::detail {
namespace {

// Registered with each target in write() and handed back by GTK to get_content, which tells from
// them which flavour is wanted.
enum : guint { INFO_HTML = 1, INFO_TEXT = 2 };

// Shared with the requests in flight, which outlive the back end when it goes first.
struct GtkState {
    // Cleared by the back end's destructor; callbacks look here before they do work for a caller
    // that may be gone.
    bool alive = true;
    // Raised once in read() and lowered once in deliver(), so it counts reads whose caller hasn't
    // been answered.
    std::size_t outstanding = 0;
};

// Travels through GTK as a raw user pointer, held by one pending request or idle source at a time.
// Each callback must therefore pass it on exactly once, to next_step or finish, or it leaks or is
// freed twice.
struct Request {
    std::shared_ptr<GtkState> state;
    GtkClipboard* clipboard = nullptr;
    ReadDone done;
    // Doubles as the list of work left: next_step strikes out HTML and text entries as it requests
    // them.
    TargetChoice choice;
    ReadAnswer answer;
};

// What we offer while we own the clipboard; GTK frees it through clear_content.
struct Content {
    std::string text;
    std::optional<std::string> html;
};

// A negative length is how GTK reports a failed conversion, and gives nullopt. An empty reply is
// different: it gives an empty view, even when the data pointer is null. The view borrows from
// data and is valid only during the callback.
std::optional<std::string_view> reply_bytes(GtkSelectionData* data) {
    if (!data || gtk_selection_data_get_length(data) < 0)
        return std::nullopt;
    const guchar* bytes = gtk_selection_data_get_data(data);
    auto length = static_cast<std::size_t>(gtk_selection_data_get_length(data));
    return std::string_view(reinterpret_cast<const char*>(bytes), bytes ? length : 0);
}

gboolean deliver(gpointer data) {
    // Takes the record back from GTK, so it is freed on both paths, also when the back end is gone
    // and done is not called.
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    if (request->state->alive) {
        // Lowered before the call, so a callback that asks for outstanding() doesn't count its own
        // read.
        --request->state->outstanding;
        request->done(std::move(request->answer));
    }
    // Makes the idle source run once; a second run would use the freed record.
    return G_SOURCE_REMOVE;
}

// Hands the record to deliver; the caller must not touch it afterwards.
void finish(Request* request) { g_idle_add(deliver, request); }

void next_step(Request* request);

// Goes straight to finish, because an image is answered alone, even when it failed. The name is
// still in choice.image, since next_step leaves it set for this callback.
void on_image(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    auto* request = static_cast<Request*>(user);
    if (request->state->alive)
        take_image(request->answer, *request->choice.image, reply_bytes(data));
    finish(request);
}

void on_html(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    auto* request = static_cast<Request*>(user);
    // A failed reply just leaves the HTML out, and the chain carries on to the text.
    if (std::optional<std::string_view> bytes = reply_bytes(data))
        request->answer.html = decode_html_flavour(*bytes);
    next_step(request);
}

void on_text(GtkClipboard*, GtkSelectionData* data, gpointer user) {
    auto* request = static_cast<Request*>(user);
    if (std::optional<std::string_view> bytes = reply_bytes(data))
        request->answer.text = decode_text_flavour(*bytes);
    next_step(request);
}

// GTK passes null when it could not get or convert the text; the answer then stays without text.
void on_converted_text(GtkClipboard*, const gchar* text, gpointer user) {
    auto* request = static_cast<Request*>(user);
    if (text)
        request->answer.text = decode_text_flavour(text);
    next_step(request);
}

void request_target(Request* request, const std::string& target, GtkClipboardReceivedFunc callback) {
    gtk_clipboard_request_contents(request->clipboard, gdk_atom_intern(target.c_str(), FALSE), callback, request);
}

// Starts one request, whose callback comes back here until nothing is left. Each entry is cleared
// before its request is made, because GTK may call back inside the request call; clearing it later
// would fetch the same target again.
void next_step(Request* request) {
    TargetChoice& choice = request->choice;
    if (!request->state->alive) {
        finish(request);
    } else if (choice.image) {
        request_target(request, *choice.image, on_image);
    } else if (choice.html) {
        choice.html = false;
        request_target(request, "text/html", on_html);
    } else if (choice.text) {
        // Moved to a local first, as the reset destroys the string that the request still needs.
        std::string target = std::move(*choice.text);
        choice.text.reset();
        request_target(request, target, on_text);
    } else if (choice.other_text) {
        choice.other_text = false;
        gtk_clipboard_request_text(request->clipboard, on_converted_text, request);
    } else {
        finish(request);
    }
}

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer user) {
    auto* request = static_cast<Request*>(user);
    std::vector<std::string> names;
    // When the targets can't be read atoms is null, and the choice is made from an empty list.
    for (gint i = 0; atoms && i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        if (name)
            names.emplace_back(name);
        // gdk_atom_name returns a fresh string, which is freed once copied; g_free accepts null.
        g_free(name);
    }
    // Rebuilds the caller's wishes from the placeholders that read() left in choice, before the
    // real choice overwrites them.
    ReadRequest wanted{request->choice.image.has_value(), request->choice.html, request->choice.text.has_value()};
    request->choice = choose_targets(names, wanted);
    next_step(request);
}

// Runs whenever someone asks for the contents while we own the clipboard, so it only reads the
// content and may run many times. The 8 is the number of bits per unit; set_text converts to the
// text target that was asked for.
void get_content(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
    const auto* content = static_cast<const Content*>(user);
    if (info == INFO_HTML && content->html) {
        gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                               reinterpret_cast<const guchar*>(content->html->data()),
                               static_cast<gint>(content->html->size()));
    } else if (info == INFO_TEXT) {
        gtk_selection_data_set_text(data, content->text.data(), static_cast<gint>(content->text.size()));
    }
}

void clear_content(GtkClipboard*, gpointer user) { delete static_cast<Content*>(user); }

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(GtkClipboard* clipboard) : clipboard_(clipboard) {}
    // Doesn't cancel requests in flight: their callbacks still run and free their records, but
    // done is not called.
    ~GtkBackend() override { state_->alive = false; }

    Result<void> write(Offer offer) override {
        // GTK takes lengths as gint, so larger sizes are refused here, before get_content casts
        // them.
        if (offer.text.size() > INT_MAX || (offer.html && offer.html->size() > INT_MAX))
            return fail("the copied text is too large for the clipboard");
        auto content = std::make_unique<Content>(Content{std::move(offer.text), std::move(offer.html)});
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        if (content->html)
            gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, INFO_HTML);
        gtk_target_list_add_text_targets(list, INFO_TEXT);
        gint count = 0;
        GtkTargetEntry* table = gtk_target_table_new_from_list(list, &count);
        // The content is only lent at this point. On failure GTK doesn't call clear_content, and
        // the unique_ptr frees it; releasing it before the result is known would leak it.
        gboolean ok = gtk_clipboard_set_with_data(clipboard_, table, static_cast<guint>(count), get_content,
                                                  clear_content, content.get());
        gtk_target_table_free(table, count);
        gtk_target_list_unref(list);
        if (!ok)
            return fail("the clipboard refused the data");
        content.release();  // GTK owns it now and frees it through clear_content
        // Everything we offer may be kept by a clipboard manager at quit.
        gtk_clipboard_set_can_store(clipboard_, nullptr, 0);
        return {};
    }

    void read(ReadRequest wanted, ReadDone done) override {
        auto* request = new Request{state_, clipboard_, std::move(done), {}, {}};
        // Carried to the targets' answer, which makes the real choice.
        if (wanted.image)
            request->choice.image = std::string();
        request->choice.html = wanted.html;
        if (wanted.text)
            request->choice.text = std::string();
        ++state_->outstanding;
        gtk_clipboard_request_targets(clipboard_, on_targets, request);
    }

    std::size_t outstanding() const override { return state_->outstanding; }

    void store_at_quit() override { gtk_clipboard_store(clipboard_); }

private:
    // Belongs to GTK, so it is never unreferenced here.
    GtkClipboard* clipboard_;
    std::shared_ptr<GtkState> state_ = std::make_shared<GtkState>();
};

}  // namespace

Result<std::unique_ptr<Backend>> make_gtk_backend() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return fail("no display");
    GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!clipboard)
        return fail("no clipboard on the display");
    return std::unique_ptr<Backend>(std::make_unique<GtkBackend>(clipboard));
}

}  // namespace morv::clipboard::detail
