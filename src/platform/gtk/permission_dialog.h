#pragma once

// The question of a permission request, asked of the person at the screen:
// a dialog on the window of the page that asks, in the desktop's look,
// naming the site on a line that wraps anywhere and the full origin below
// it, with the buttons "Deny" and "Allow". Deny is the default: Enter alone,
// Escape and closing the dialog all deny.
//
// Built for a page that wants a stray click: it can ask from a click of the
// person's own and predict where "Allow" will appear. So "Allow" takes no
// click and no key until the question has been on the screen for
// kAllowDelayMs, and again each time the dialog gets the focus back after
// losing it. The dialog does not hold the main window: the person can always
// close it or quit instead of answering.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/permission_requests.h"

namespace orvelin::gtk {

inline constexpr guint kAllowDelayMs = 1000;

class PermissionDialogs final : public shell::PermissionAsker {
public:
    // `parent_of` names the window a question belongs to, from the source of
    // the request (null: the dialog stands on its own); `on_answer` hands the
    // person's answer back to the broker.
    using ParentOf = std::function<GtkWindow*(const shell::PermissionQuestion&)>;
    using OnAnswer = std::function<void(uint64_t question_id, shell::PermissionDecision)>;

    PermissionDialogs(ParentOf parent_of, OnAnswer on_answer)
        : m_parent_of(std::move(parent_of)), m_on_answer(std::move(on_answer)) {}
    ~PermissionDialogs() override;

    void ask(const shell::PermissionQuestion& question) override;
    void withdraw(uint64_t question_id) override;

private:
    static void on_response(GtkDialog*, gint response, gpointer data);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data);
    static void on_active_changed(GObject*, GParamSpec*, gpointer data);
    static gboolean on_allow_delay_over(gpointer data);
    // "Allow" off, and on again once the delay has run without interruption.
    void hold_allow(bool restart_delay);
    void stop_delay();
    void close_open_dialog();

    ParentOf m_parent_of;
    OnAnswer m_on_answer;
    GObjectPtr<GtkWidget> m_dialog;  // the open question, if any
    GObjectPtr<GtkWidget> m_allow;
    SignalConnection m_response;
    SignalConnection m_map;
    SignalConnection m_active;
    guint m_delay_source = 0;
    bool m_mapped = false;
    uint64_t m_question_id = 0;
};

}  // namespace orvelin::gtk
