/*
 * Turns a key combination into GTK's accelerator name and parses that name back, so a caller can
 * compare what went in with what GTK reads. Both directions use the same four modifier masks.
 */
#include "platform/window/testing/accelerator.hpp"

#include <gtk/gtk.h>

namespace morv::window::testing {

AcceleratorRoundTrip accelerator_round_trip(const AcceleratorKeys& keys) {
    guint mask = 0;
    if (keys.ctrl)
        mask |= GDK_CONTROL_MASK;
    if (keys.alt)
        mask |= GDK_MOD1_MASK;
    if (keys.shift)
        mask |= GDK_SHIFT_MASK;
    if (keys.super)
        mask |= GDK_SUPER_MASK;

    AcceleratorRoundTrip out;
    gchar* name = gtk_accelerator_name(keys.keyval, GdkModifierType(mask));
    out.name = name ? name : "";
    // GTK allocates the name, so it is freed once copied.
    g_free(name);

    // Zero is also what a failed parse leaves, with no modifiers set.
    guint keyval = 0;
    GdkModifierType parsed = GdkModifierType(0);
    gtk_accelerator_parse(out.name.c_str(), &keyval, &parsed);
    const guint known = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;
    out.parsed.keyval = keyval;
    out.parsed.ctrl = (parsed & GDK_CONTROL_MASK) != 0;
    out.parsed.alt = (parsed & GDK_MOD1_MASK) != 0;
    out.parsed.shift = (parsed & GDK_SHIFT_MASK) != 0;
    out.parsed.super = (parsed & GDK_SUPER_MASK) != 0;
    // Parsed bits outside the four masks are reported here instead of being lost.
    out.parsed.other_modifiers = (guint(parsed) & ~known) != 0;
    return out;
}

}  // namespace morv::window::testing
