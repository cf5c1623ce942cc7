// Inside the dialogs layer: the GTK filter of a FileFilter. Only this folder includes it.
#pragma once

#include <gtk/gtk.h>

#include "platform/dialogs/dialogs.hpp"

namespace morv::dialogs::detail {

// A new floating filter: one case-insensitive pattern per extension, or "*" for any file.
GtkFileFilter* gtk_filter(const FileFilter& filter);

}  // namespace morv::dialogs::detail
