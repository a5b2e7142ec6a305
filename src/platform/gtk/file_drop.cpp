#include "platform/gtk/file_drop.h"

#include <algorithm>

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {
GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }
}  // namespace

FileDropTarget::FileDropTarget(GtkWidget* widget, shell::WindowDelegate& delegate)
    : m_widget(widget),
      m_delegate(delegate),
      m_motion(widget, "drag-motion", G_CALLBACK(on_motion), this),
      m_leave(widget, "drag-leave", G_CALLBACK(on_leave), this),
      m_drop(widget, "drag-drop", G_CALLBACK(on_drop), this),
      m_data_received(widget, "drag-data-received", G_CALLBACK(on_data_received), this) {
    // The engine makes the web view a drag destination whose targets include
    // text/uri-list; if that ever changes, a list of our own takes its place.
    GtkTargetList* targets = gtk_drag_dest_get_target_list(widget);
    if (!targets || !gtk_target_list_find(targets, uri_list_atom(), nullptr)) {
        if (!targets) gtk_drag_dest_set(widget, GtkDestDefaults(0), nullptr, 0, GDK_ACTION_COPY);
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_uri_targets(list, 0);
        gtk_drag_dest_set_target_list(widget, list);
        gtk_target_list_unref(list);
    }
}

FileDropTarget::~FileDropTarget() { cancel_pending_leave(); }

std::vector<std::string> FileDropTarget::paths_from_uris(char** uris) {
    std::vector<std::string> paths;
    if (!uris) return paths;
    for (char** uri = uris; *uri; ++uri) {
        g_autoptr(GError) error = nullptr;
        g_autofree char* host = nullptr;
        g_autofree char* path = g_filename_from_uri(*uri, &host, &error);
        // "file://otherhost/x" names a file on another machine, not /x here.
        bool local_host = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0;
        if (path && local_host && g_path_is_absolute(path)) paths.emplace_back(path);
    }
    return paths;
}

bool FileDropTarget::offers_uri_list(GdkDragContext* context) const {
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next)
        if (GDK_POINTER_TO_ATOM(item->data) == uri_list_atom()) return true;
    return false;
}

void FileDropTarget::cancel_pending_leave() {
    if (m_leave_idle) g_source_remove(m_leave_idle);
    m_leave_idle = 0;
}

void FileDropTarget::report(const shell::WindowEvent& event) { m_delegate.on_window_event(event); }

// GTK hands drag positions over in the widget's logical pixels; the shell
// reports physical ones. The factor is read at each event, so a drag that
// arrives after a scale change is measured at the new one. On X11 with an
// integer scale the position is known only to the nearest multiple of it.
FileDropTarget::Point FileDropTarget::physical(gint x, gint y) const {
    double scale = std::max(1, gtk_widget_get_scale_factor(m_widget));
    return {x * scale, y * scale};
}

gboolean FileDropTarget::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                   guint time, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    guarded([&] {
        // A motion right after a leave is the pointer coming back before the
        // leave was reported: the drag simply goes on.
        self->cancel_pending_leave();
        switch (self->m_phase) {
            case Phase::Idle:
                self->m_enter_at = self->physical(x, y);
                if (self->offers_uri_list(context)) {
                    // The paths are only known once the source hands over the
                    // list; the enter event waits for them.
                    self->m_phase = Phase::AwaitingEnterData;
                    gtk_drag_get_data(self->m_widget, context, uri_list_atom(), time);
                } else {
                    self->m_phase = Phase::Inside;
                    self->report(shell::DragEnter{{}, self->m_enter_at.x, self->m_enter_at.y});
                }
                break;
            case Phase::Inside: {
                Point at = self->physical(x, y);
                self->report(shell::DragOver{at.x, at.y});
                break;
            }
            case Phase::AwaitingEnterData:
            case Phase::AwaitingDropData:
                break;
        }
    });
    return TRUE;
}

void FileDropTarget::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    g_signal_stop_emission_by_name(widget, "drag-leave");
    if (self->m_phase == Phase::Idle || self->m_phase == Phase::AwaitingDropData) return;
    if (!self->m_leave_idle) self->m_leave_idle = g_idle_add(on_leave_idle, self);
}

gboolean FileDropTarget::on_leave_idle(gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    self->m_leave_idle = 0;
    bool was_reported = self->m_phase == Phase::Inside;
    self->m_phase = Phase::Idle;
    // A drag that left before its enter data arrived was never reported.
    if (was_reported) guarded([&] { self->report(shell::DragLeave{}); });
    return G_SOURCE_REMOVE;
}

gboolean FileDropTarget::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    self->cancel_pending_leave();
    self->m_drop_at = self->physical(x, y);
    if (self->offers_uri_list(context)) {
        self->m_phase = Phase::AwaitingDropData;
        gtk_drag_get_data(self->m_widget, context, uri_list_atom(), time);
    } else {
        self->m_phase = Phase::Idle;
        gtk_drag_finish(context, FALSE, FALSE, time);
        guarded([&] { self->report(shell::DragDrop{{}, self->m_drop_at.x, self->m_drop_at.y}); });
    }
    return TRUE;
}

void FileDropTarget::on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                      GtkSelectionData* selection, guint, guint time,
                                      gpointer data) {
    auto* self = static_cast<FileDropTarget*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    guarded([&] {
        std::vector<std::string> paths;
        if (selection && gtk_selection_data_get_length(selection) >= 0) {
            g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
            paths = paths_from_uris(uris);
        }
        switch (self->m_phase) {
            case Phase::AwaitingEnterData:
                self->m_phase = Phase::Inside;
                self->report(shell::DragEnter{std::move(paths), self->m_enter_at.x, self->m_enter_at.y});
                break;
            case Phase::AwaitingDropData: {
                self->m_phase = Phase::Idle;
                bool success = !paths.empty();
                gtk_drag_finish(context, success, FALSE, time);
                self->report(shell::DragDrop{std::move(paths), self->m_drop_at.x, self->m_drop_at.y});
                break;
            }
            case Phase::Idle:
            case Phase::Inside:
                break;  // data nobody asked for (a late answer after a leave)
        }
    });
}

}  // namespace orvelin::gtk
