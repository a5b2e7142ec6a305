#include "platform/gtk/permission_dialog.h"

#include "platform/gtk/callback_guard.h"

namespace orvelin::gtk {

namespace {

constexpr const char* kDetail = "Your answer holds until Orvelin is closed.";

}  // namespace

PermissionDialogs::~PermissionDialogs() { close_open_dialog(); }

void PermissionDialogs::ask(const shell::PermissionQuestion& question) {
    close_open_dialog();
    GtkWindow* parent = m_parent_of ? m_parent_of(question) : nullptr;
    const std::string text = question.text();
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kDetail);
    gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
    GtkWidget* deny = gtk_dialog_add_button(GTK_DIALOG(dialog), "Deny", GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

    m_dialog = GObjectPtr<GtkWidget>::ref(dialog);
    m_question_id = question.id;
    m_response = SignalConnection(dialog, "response", G_CALLBACK(on_response), this);
    gtk_widget_show_all(dialog);
    // The focus starts on Deny, so that Enter alone never allows.
    gtk_widget_grab_focus(deny);
}

void PermissionDialogs::withdraw(uint64_t question_id) {
    if (m_dialog && m_question_id == question_id) close_open_dialog();
}

void PermissionDialogs::close_open_dialog() {
    m_response.disconnect();
    if (GObjectPtr<GtkWidget> dialog = std::move(m_dialog)) gtk_widget_destroy(dialog.get());
    m_question_id = 0;
}

void PermissionDialogs::on_response(GtkDialog*, gint response, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    guarded([&] {
        const uint64_t id = self->m_question_id;
        // Only the Allow button allows; Deny, Escape, closing the dialog and
        // its destruction with the window are all a denial.
        const auto decision = response == GTK_RESPONSE_ACCEPT ? shell::PermissionDecision::Allow
                                                              : shell::PermissionDecision::Deny;
        self->close_open_dialog();
        if (self->m_on_answer) self->m_on_answer(id, decision);
    });
}

}  // namespace orvelin::gtk
