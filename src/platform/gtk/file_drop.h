#pragma once

// Takes every drag that enters the web view away from the page and reports it
// as window drag-and-drop events with the dropped files' paths. Handlers on
// the web view's drag signals run before the engine's own and stop it, so the
// page sees no dragenter, dragover or drop of its own.
//
// GTK announces a drop with drag-leave immediately followed by drag-drop, so
// a leave is reported from an idle callback and only if no drop followed.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/signal_connection.h"
#include "shell/platform.h"

namespace orvelin::gtk {

class FileDropTarget {
public:
    FileDropTarget(GtkWidget* widget, shell::WindowDelegate& delegate);
    ~FileDropTarget();
    FileDropTarget(const FileDropTarget&) = delete;
    FileDropTarget& operator=(const FileDropTarget&) = delete;

    // Converts a text/uri-list into absolute paths; entries that are not
    // local files are skipped.
    static std::vector<std::string> paths_from_uris(char** uris);

private:
    enum class Phase { Idle, AwaitingEnterData, Inside, AwaitingDropData };
    // A position in physical pixels from the web view's top-left corner.
    struct Point {
        double x = 0;
        double y = 0;
    };

    static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer);
    static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer);
    static void on_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*,
                                 guint info, guint time, gpointer);
    static gboolean on_leave_idle(gpointer);

    bool offers_uri_list(GdkDragContext* context) const;
    void cancel_pending_leave();
    void report(const shell::WindowEvent& event);
    Point physical(gint x, gint y) const;

    GtkWidget* m_widget;
    shell::WindowDelegate& m_delegate;
    Phase m_phase = Phase::Idle;
    Point m_enter_at;
    Point m_drop_at;
    guint m_leave_idle = 0;
    SignalConnection m_motion;
    SignalConnection m_leave;
    SignalConnection m_drop;
    SignalConnection m_data_received;
};

}  // namespace orvelin::gtk
