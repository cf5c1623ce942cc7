/* The least a GTK 3 editor's main thread does for a typed key, to run beside the editor in the
 * keystroke benchmark: one window, keys through GTK's ordinary path to the focused drawing area,
 * which hands them to the default input-method context; each character it commits queues a
 * redraw of one small cell, painted with cairo. Nothing else: no text model, no layout.
 *
 *   gtk_key_floor [FILE]    (FILE only names the window, so that it is found as an editor's is)
 */
#include <gtk/gtk.h>

enum { CELL_WIDTH = 10, CELL_HEIGHT = 20, COLUMNS = 150, TOP = 480 };

typedef struct {
    GtkWidget *area;
    GtkIMContext *im;
    int typed;
} Floor;

/* The background with a block of bars standing for the first lines of text, so that a probe
 * for the first drawn text sees it, and one cell per character typed so far. */
static gboolean on_draw(GtkWidget *widget, cairo_t *cr, gpointer data) {
    Floor *peer = data;
    (void)widget;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    for (int line = 0; line < 16; ++line)
        cairo_rectangle(cr, 40, 80 + line * 24, 200 + (line * 97) % 400, 12);
    for (int i = 0; i < peer->typed; ++i)
        cairo_rectangle(cr, 40 + (i % COLUMNS) * CELL_WIDTH, TOP + (i / COLUMNS % 40) * CELL_HEIGHT,
                        CELL_WIDTH - 2, CELL_HEIGHT - 4);
    cairo_fill(cr);
    return TRUE;
}

static void on_commit(GtkIMContext *im, gchar *text, gpointer data) {
    Floor *peer = data;
    (void)im;
    for (const gchar *c = text; c && *c; c = g_utf8_next_char(c)) {
        const int i = peer->typed++;
        gtk_widget_queue_draw_area(peer->area, 40 + (i % COLUMNS) * CELL_WIDTH,
                                   TOP + (i / COLUMNS % 40) * CELL_HEIGHT, CELL_WIDTH, CELL_HEIGHT);
    }
}

static gboolean on_key(GtkWidget *widget, GdkEventKey *event, gpointer data) {
    Floor *peer = data;
    (void)widget;
    return gtk_im_context_filter_keypress(peer->im, event);
}

static gboolean on_focus(GtkWidget *widget, GdkEventFocus *event, gpointer data) {
    Floor *peer = data;
    (void)widget;
    if (event->in)
        gtk_im_context_focus_in(peer->im);
    else
        gtk_im_context_focus_out(peer->im);
    return FALSE;
}

static void on_realize(GtkWidget *widget, gpointer data) {
    Floor *peer = data;
    gtk_im_context_set_client_window(peer->im, gtk_widget_get_window(widget));
}

int main(int argc, char **argv) {
    gdk_set_allowed_backends("x11");
    gtk_init(&argc, &argv);
    Floor peer = {0};
    gchar *name = argc > 1 ? g_path_get_basename(argv[1]) : g_strdup("untitled");
    gchar *title = g_strdup_printf("%s - GTK key floor", name);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    peer.area = gtk_drawing_area_new();
    peer.im = gtk_im_multicontext_new();
    gtk_widget_set_can_focus(peer.area, TRUE);
    gtk_widget_add_events(peer.area, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(peer.area, "draw", G_CALLBACK(on_draw), &peer);
    g_signal_connect(peer.area, "key-press-event", G_CALLBACK(on_key), &peer);
    g_signal_connect(peer.area, "key-release-event", G_CALLBACK(on_key), &peer);
    g_signal_connect(peer.area, "focus-in-event", G_CALLBACK(on_focus), &peer);
    g_signal_connect(peer.area, "focus-out-event", G_CALLBACK(on_focus), &peer);
    g_signal_connect(peer.area, "realize", G_CALLBACK(on_realize), &peer);
    g_signal_connect(peer.im, "commit", G_CALLBACK(on_commit), &peer);
    gtk_container_add(GTK_CONTAINER(window), peer.area);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(peer.area);

    gtk_main();
    g_object_unref(peer.im);
    g_free(title);
    g_free(name);
    return 0;
}
