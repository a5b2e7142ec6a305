/* A window that offers the files named on its command line as a
 * text/uri-list drag, for driving real drags with xdotool. It covers
 * 200x200 pixels at the top-left of the screen and prints "ready" once mapped.
 *
 * Usage: drag_source FILE...
 */
#include <gtk/gtk.h>
#include <stdio.h>

static char** g_uris;

static void on_drag_data_get(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                             guint info, guint time, gpointer user_data)
{
    (void)widget; (void)context; (void)info; (void)time; (void)user_data;
    gtk_selection_data_set_uris(data, g_uris);
}

static gboolean on_mapped(gpointer user_data)
{
    (void)user_data;
    printf("ready\n");
    fflush(stdout);
    return G_SOURCE_REMOVE;
}

static void on_map_event(GtkWidget* widget, GdkEvent* event, gpointer user_data)
{
    (void)widget; (void)event; (void)user_data;
    g_timeout_add(200, on_mapped, NULL);
}

int main(int argc, char** argv)
{
    gtk_init(NULL, NULL);
    g_uris = g_new0(char*, argc);
    for (int i = 1; i < argc; ++i)
        g_uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);

    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetList* targets = gtk_target_list_new(NULL, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(area, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map_event), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
