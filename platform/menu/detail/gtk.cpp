// The GTK back end: one GtkMenuBar per attached window, packed at the start of the window
// layer's box. Items are plain labelled menu items (no mnemonics); their accelerators are set
// on the item's GtkAccelLabel for display only, with no accelerator group.
#include <gtk/gtk.h>

#include <map>

#include "platform/menu/detail/menu_state.hpp"

namespace morv::menu {

namespace {

// Builds real GTK menu bars from the model's entries, one per window, and keeps each in a record
// held by window id. Every item carries its id, role and kind as object data under these keys, so
// later edits, lookups and read-backs walk the widgets themselves and need no separate index. A
// click or choose() raises the item's "activate" signal, which leads through on_activate to
// activated and from there to MenuBarState::act, except for the about box, which is shown here. A
// bar that GTK has already destroyed is marked and skipped from then on.
constexpr const char* ID_KEY = "morv-menu-id";
constexpr const char* ROLE_KEY = "morv-menu-role";
constexpr const char* KIND_KEY = "morv-menu-kind";

GdkModifierType modifiers_of(const Accelerator& a) {
    int mods = 0;
    if (a.ctrl)
        mods |= GDK_CONTROL_MASK;
    if (a.alt)
        mods |= GDK_MOD1_MASK;
    if (a.shift)
        mods |= GDK_SHIFT_MASK;
    if (a.super)
        mods |= GDK_SUPER_MASK;
    return GdkModifierType(mods);
}

// Null for an item without a label child, such as a separator.
GtkAccelLabel* accel_label_of(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    return child && GTK_IS_ACCEL_LABEL(child) ? GTK_ACCEL_LABEL(child) : nullptr;
}

// Key 0 clears the accelerator, and read_back takes key 0 to mean that there is none.
void show_accelerator(GtkWidget* item, const std::optional<Accelerator>& accelerator) {
    if (auto* label = accel_label_of(item)) {
        if (accelerator)
            gtk_accel_label_set_accel(label, accelerator->keysym, modifiers_of(*accelerator));
        else
            gtk_accel_label_set_accel(label, 0, GdkModifierType(0));
    }
}

// Null when no id was stored on the widget. Callers test for that before comparing, since a
// string_view cannot be made from a null pointer.
const char* id_of(GtkWidget* w) { return static_cast<const char*>(g_object_get_data(G_OBJECT(w), ID_KEY)); }
Role role_of(GtkWidget* w) { return Role(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), ROLE_KEY))); }
Entry::Kind kind_of(GtkWidget* w) { return Entry::Kind(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), KIND_KEY))); }

// Returns a copy of the list, so callers may destroy or insert children while going through it.
std::vector<GtkWidget*> children_of(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l; l = l->next)
        out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

class GtkBackend;

// Its address is the data of the bar's "destroy" handler, so the record lives on the heap and must
// not move while that handler is connected.
struct WindowBar {
    GtkBackend* backend = nullptr;
    window::Window window;
    GtkWidget* bar = nullptr;  // referenced while this record lives
    bool destroyed = false;
};

void on_activate(GtkMenuItem* item, gpointer data) noexcept;
// The window may take its bar down before detach is called. Our own reference keeps the pointer
// valid, and this flag stops further use of the dead widget.
void on_bar_destroy(GtkWidget*, gpointer data) { static_cast<WindowBar*>(data)->destroyed = true; }

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(MenuBarState& state) : state_(state) {}
    ~GtkBackend() override {
        for (auto& [_, bar] : windows_)
            release(*bar);
    }

    void attach(window::Window window, const std::vector<Entry>& menus) override {
        auto id = window.id();
        // Attaching a window a second time does nothing, so it never gets two bars. A window
        // without a box for the menu is skipped silently.
        if (windows_.contains(id))
            return;
        auto* slot = static_cast<GtkWidget*>(window.menu_slot());
        if (!slot || !GTK_IS_BOX(slot))
            return;
        auto bar = std::make_unique<WindowBar>();
        bar->backend = this;
        bar->window = window;
        bar->bar = gtk_menu_bar_new();
        // A new widget has a floating reference; sinking it makes this one ours, which release
        // gives back.
        g_object_ref_sink(bar->bar);
        g_signal_connect(bar->bar, "destroy", G_CALLBACK(on_bar_destroy), bar.get());
        for (const Entry& m : menus)
            gtk_menu_shell_append(GTK_MENU_SHELL(bar->bar), build(m));
        gtk_box_pack_start(GTK_BOX(slot), bar->bar, FALSE, FALSE, 0);
        gtk_widget_show_all(bar->bar);
        windows_.emplace(id, std::move(bar));
    }

    void detach(window::WindowId window) override {
        auto it = windows_.find(window);
        if (it == windows_.end())
            return;
        release(*it->second);
        windows_.erase(it);
    }

    void set_enabled(std::string_view id, bool enabled) override {
        each_item(id, [&](GtkWidget* item) { gtk_widget_set_sensitive(item, enabled); });
    }

    void set_accelerator(std::string_view id, const std::optional<Accelerator>& accelerator) override {
        each_item(id, [&](GtkWidget* item) { show_accelerator(item, accelerator); });
    }

    // Swaps the first count children for entries in every live bar. With count 2 and three
    // entries, children 0 and 1 are destroyed, the new items go in at 0, 1 and 2, and the old
    // child 2 ends up at 3. A menu with fewer than count children is left untouched.
    void replace_leading(std::string_view submenu, std::size_t count, const std::vector<Entry>& entries) override {
        for (auto& [_, bar] : windows_) {
            if (bar->destroyed)
                continue;
            GtkWidget* menu = find_submenu(bar->bar, submenu);
            if (!menu)
                continue;
            auto children = children_of(menu);
            if (children.size() < count)
                continue;
            for (std::size_t i = 0; i < count; ++i)
                gtk_widget_destroy(children[i]);
            int position = 0;
            for (const Entry& e : entries) {
                GtkWidget* w = build(e);
                gtk_menu_shell_insert(GTK_MENU_SHELL(menu), w, position++);
                // The bar was shown when it was attached, so items added later have to be shown
                // one by one.
                gtk_widget_show_all(w);
            }
        }
    }

    std::vector<Shown> shown(window::WindowId window) const override {
        std::vector<Shown> out;
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second->destroyed)
            return out;
        for (GtkWidget* w : children_of(it->second->bar))
            out.push_back(read_back(w));
        return out;
    }

    // Goes through the same signal as a click, so the item's whole action runs before this
    // returns. Disabled items are not found and give false.
    bool choose(window::WindowId window, std::string_view id) override {
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second->destroyed)
            return false;
        GtkWidget* item = find_item(it->second->bar, id);
        if (!item)
            return false;
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        return true;
    }

    // The signal carries only the item, so the window is found by asking which live bar contains
    // it.
    void activated(GtkWidget* item) {
        WindowBar* owner = nullptr;
        for (auto& [_, bar] : windows_)
            if (!bar->destroyed && is_inside(item, bar->bar))
                owner = bar.get();
        const char* id = id_of(item);
        const Role role = role_of(item);
        if (role == Role::About) {
            // This path returns before act, which would count the about box as well, so each
            // choice counts once.
            ++state_.about_shown;
            show_about(owner);
            return;
        }
        state_.act(owner ? owner->window : window::Window{}, role, id ? id : "");
    }

private:
    static void release(WindowBar& bar) {
        if (!bar.destroyed) {
            // Disconnect before destroying, so that on_bar_destroy does not run for a teardown we
            // start ourselves. If GTK destroyed the bar first, only our reference is left to drop.
            g_signal_handlers_disconnect_by_data(bar.bar, &bar);
            gtk_widget_destroy(bar.bar);
        }
        g_object_unref(bar.bar);
    }

    // Makes the widget for an entry and, by recursion, for its children. The result is still
    // floating; the menu shell it is added to takes ownership.
    GtkWidget* build(const Entry& e) {
        GtkWidget* w = nullptr;
        switch (e.kind) {
        case Entry::Kind::Separator:
            w = gtk_separator_menu_item_new();
            break;
        case Entry::Kind::Submenu: {
            w = gtk_menu_item_new_with_label(e.label.c_str());
            GtkWidget* menu = gtk_menu_new();
            for (const Entry& child : e.children)
                gtk_menu_shell_append(GTK_MENU_SHELL(menu), build(child));
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), menu);
            break;
        }
        case Entry::Kind::Item:
            w = gtk_menu_item_new_with_label(e.label.c_str());
            show_accelerator(w, e.accelerator);
            // The handler keeps a bare pointer to this back end, which is why the destructor
            // destroys the live bars.
            g_signal_connect(w, "activate", G_CALLBACK(on_activate), this);
            break;
        }
        // The item owns this copy of the id, and g_free releases it together with the item.
        g_object_set_data_full(G_OBJECT(w), ID_KEY, g_strdup(e.id.c_str()), g_free);
        g_object_set_data(G_OBJECT(w), ROLE_KEY, GINT_TO_POINTER(int(e.role)));
        g_object_set_data(G_OBJECT(w), KIND_KEY, GINT_TO_POINTER(int(e.kind)));
        gtk_widget_set_sensitive(w, e.enabled);
        return w;
    }

    static bool is_inside(GtkWidget* item, GtkWidget* bar) {
        // Menus are their own toplevels: walk up through each menu's attached item.
        GtkWidget* w = item;
        while (w) {
            if (w == bar)
                return true;
            GtkWidget* parent = gtk_widget_get_parent(w);
            // For an item in a nested submenu this hops from the menu to the item that opens it,
            // level by level, until the bar is reached. A menu attached to nothing yields null and
            // ends the walk.
            if (parent && GTK_IS_MENU(parent))
                w = gtk_menu_get_attach_widget(GTK_MENU(parent));
            else
                w = parent;
        }
        return false;
    }

    template <class F>
    void each_item(std::string_view id, F&& f) {
        for (auto& [_, bar] : windows_)
            if (!bar->destroyed)
                walk(bar->bar, [&](GtkWidget* w) {
                    // Same test as in model_set_enabled: only command items match, so the standard
                    // items cannot be changed by id. All matches are changed, not just the first.
                    if (kind_of(w) == Entry::Kind::Item && role_of(w) == Role::Command && id_of(w) && id == id_of(w))
                        f(w);
                });
    }

    // Visits each widget before its submenu, depth first, the same order as model_submenu.
    template <class F>
    static void walk(GtkWidget* shell, F&& f) {
        for (GtkWidget* w : children_of(shell)) {
            f(w);
            if (GTK_IS_MENU_ITEM(w))
                if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
                    walk(sub, f);
        }
    }

    // The first match wins. It has to be the submenu that model_submenu picks, or the model and
    // the widgets would drift apart in replace_leading.
    static GtkWidget* find_submenu(GtkWidget* shell, std::string_view name) {
        GtkWidget* found = nullptr;
        walk(shell, [&](GtkWidget* w) {
            if (!found && kind_of(w) == Entry::Kind::Submenu && id_of(w) && name == id_of(w))
                found = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
        });
        return found;
    }

    static GtkWidget* find_item(GtkWidget* shell, std::string_view id) {
        GtkWidget* found = nullptr;
        walk(shell, [&](GtkWidget* w) {
            if (!found && kind_of(w) == Entry::Kind::Item && gtk_widget_get_sensitive(w) && id_of(w) && id == id_of(w))
                found = w;
        });
        return found;
    }

    // Rebuilds an entry from what the widgets hold rather than from the model, so a caller can
    // check what is really displayed.
    static Shown read_back(GtkWidget* w) {
        Shown s;
        s.entry.kind = kind_of(w);
        s.entry.id = id_of(w) ? id_of(w) : "";
        s.entry.role = role_of(w);
        s.entry.enabled = gtk_widget_get_sensitive(w);
        if (s.entry.kind == Entry::Kind::Separator)
            return s;
        if (const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(w)))
            s.entry.label = label;
        if (auto* accel = accel_label_of(w)) {
            guint key = 0;
            GdkModifierType mods{};
            gtk_accel_label_get_accel(accel, &key, &mods);
            if (key != 0) {
                s.entry.accelerator = Accelerator{key, (mods & GDK_CONTROL_MASK) != 0, (mods & GDK_MOD1_MASK) != 0,
                                                  (mods & GDK_SHIFT_MASK) != 0, (mods & GDK_SUPER_MASK) != 0};
                // GTK allocates this string, so it is copied and then freed.
                gchar* text = gtk_accelerator_get_label(key, mods);
                s.accelerator_text = text ? text : "";
                g_free(text);
            }
        }
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w)))
            for (GtkWidget* child : children_of(sub))
                s.children.push_back(read_back(child));
        return s;
    }

    static void show_about(WindowBar* owner) {
        GtkWindow* parent = nullptr;
        if (owner && !owner->destroyed)
            if (GtkWidget* top = gtk_widget_get_toplevel(owner->bar); top && GTK_IS_WINDOW(top))
                parent = GTK_WINDOW(top);
        // The text goes through "%s" because this argument is a printf format.
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", "Morv");
        gtk_window_set_title(GTK_WINDOW(dialog), "About Morv");
        // The dialog is shown without waiting for an answer; it destroys itself on any response,
        // or along with its parent window if it has one.
        g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(dialog);
    }

    MenuBarState& state_;
    std::map<window::WindowId, std::unique_ptr<WindowBar>> windows_;
};

// A C++ exception must not cross into GTK: one that escapes ends the program.
void on_activate(GtkMenuItem* item, gpointer data) noexcept {
    static_cast<GtkBackend*>(data)->activated(GTK_WIDGET(item));
}

}  // namespace

std::unique_ptr<Backend> make_gtk_backend(MenuBarState& state) { return std::make_unique<GtkBackend>(state); }

}  // namespace morv::menu
