#pragma once

// The question of a permission request, asked of the person at the screen:
// a dialog attached to the window of the page that asks, in the desktop's
// look, with the buttons "Deny" and "Allow". Deny is the default: Enter
// alone, Escape and closing the dialog all deny.

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/permission_requests.h"

namespace orvelin::gtk {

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
    void close_open_dialog();

    ParentOf m_parent_of;
    OnAnswer m_on_answer;
    GObjectPtr<GtkWidget> m_dialog;  // the open question, if any
    SignalConnection m_response;
    uint64_t m_question_id = 0;
};

}  // namespace orvelin::gtk
