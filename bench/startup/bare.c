/* The baseline of the start-up benchmark: the least a GTK 3 + WebKitGTK 4.1
 * program needs to show a page. One window of the same size as Orvelin's,
 * one web view filling it, the URL from the command line, nothing else: no
 * bridge, no schemes, no menu, no policies. It prints nothing and ends with
 * status 0 when its window is closed.
 *
 * Usage: orvelin_bench_bare URL
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    gtk_init(&argc, &argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
