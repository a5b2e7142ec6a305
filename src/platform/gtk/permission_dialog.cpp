#include "platform/gtk/permission_dialog.h"

#include "platform/gtk/callback_guard.h"
#include "platform/gtk/public_suffix.h"

#include <string>

namespace orvelin::gtk {

namespace {

// How wide the question's lines may grow, in characters, before they wrap.
constexpr int kLineChars = 50;

// Lets a label break its text anywhere (a host has no spaces), within a
// width that keeps the dialog on the screen.
void wrap_anywhere(GtkWidget* label) {
    if (!GTK_IS_LABEL(label)) return;
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(label), kLineChars);
}

}  // namespace

PermissionDialogs::~PermissionDialogs() { close_open_dialog(); }

void PermissionDialogs::ask(const shell::PermissionQuestion& question) {
    close_open_dialog();
    auto name = shell::site_name(question.origin, registrable_domain);
    if (!name) {
        // The broker asks only for origins that name a site; should one not,
        // nobody can be asked on its behalf.
        if (m_on_answer) m_on_answer(question.id, shell::PermissionDecision::Deny);
        return;
    }
    const shell::QuestionWords words = shell::question_words(question, *name);
    GtkWindow* parent = m_parent_of ? m_parent_of(question) : nullptr;
    // Not modal: the main window stays closable while the question waits.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", words.text.c_str());
    const std::string detail =
        words.detail + "\nTo answer with the keyboard, press " + kKeyboardKeyName + ".";
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = labels; item; item = item->next) wrap_anywhere(GTK_WIDGET(item->data));
    g_list_free(labels);
    gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
    GtkWidget* deny = gtk_dialog_add_button(GTK_DIALOG(dialog), "Deny", GTK_RESPONSE_REJECT);
    GtkWidget* allow = gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

    m_dialog = GObjectPtr<GtkWidget>::ref(dialog);
    m_allow = GObjectPtr<GtkWidget>::ref(allow);
    m_deny = GObjectPtr<GtkWidget>::ref(deny);
    m_question_id = question.id;
    m_mapped = false;
    m_had_focus = false;
    m_keyboard = false;
    m_last_key_us = 0;
    m_response = SignalConnection(dialog, "response", G_CALLBACK(on_response), this);
    m_map = SignalConnection(dialog, "map-event", G_CALLBACK(on_map), this);
    m_active = SignalConnection(dialog, "notify::is-active", G_CALLBACK(on_active_changed), this);
    m_key = SignalConnection(dialog, "key-press-event", G_CALLBACK(on_key), this);
    // The key that gives the question the keyboard works in the page's
    // window too, before the page sees it.
    if (parent) m_parent_key = SignalConnection(parent, "key-press-event", G_CALLBACK(on_parent_key), this);
    gtk_widget_add_events(dialog, GDK_BUTTON_PRESS_MASK);
    for (GtkWidget* widget : {dialog, deny, allow})
        m_presses.emplace_back(widget, "button-press-event", G_CALLBACK(on_button_press), this);
    // The page keeps the keyboard: the desktop is asked not to give the
    // question the focus when it appears (desktops that give it anyway get
    // keys that do nothing in it, see on_key). It may still be given the
    // focus later, as any window is, without taking the keyboard.
    gtk_window_set_focus_on_map(GTK_WINDOW(dialog), FALSE);
    hold_allow(false);
    gtk_widget_show_all(dialog);
    // The focus in the dialog starts on Deny, so that Enter alone never allows.
    gtk_widget_grab_focus(deny);
}

bool PermissionDialogs::quiet_since_last_key() {
    const gint64 now = g_get_monotonic_time();
    const bool quiet = m_last_key_us == 0 || now - m_last_key_us >= gint64(kAllowDelayMs) * 1000;
    m_last_key_us = now;
    return quiet;
}

void PermissionDialogs::take_keyboard(guint32 time, bool focus_deny) {
    if (!m_dialog) return;
    GtkWindow* dialog = GTK_WINDOW(m_dialog.get());
    m_keyboard = true;
    if (focus_deny && m_deny) gtk_widget_grab_focus(m_deny.get());
    if (!gtk_window_is_active(dialog)) gtk_window_present_with_time(dialog, time);
}

namespace {

bool is_enter(guint key) { return key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter; }

// The key alone, without Control, Alt, Super and the like.
bool is_keyboard_key(const GdkEventKey* event) {
    return event->keyval == kKeyboardKey && (event->state & gtk_accelerator_get_default_mod_mask()) == 0;
}

}  // namespace

// Keys in the question. Until the question has the keyboard they were typed
// for the page (the desktop gave the question the focus all the same): none
// may answer it but with a denial. After that, Space and Enter on "Allow"
// count only after a pause of kAllowDelayMs since the key before, so that
// keys typed on in a hurry never allow.
gboolean PermissionDialogs::on_key(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    return guarded_or<gboolean>(TRUE, [&]() -> gboolean {
        const bool quiet = self->quiet_since_last_key();
        if (event->is_modifier) return FALSE;
        const guint key = event->keyval;
        if (!self->m_keyboard) {
            if (is_keyboard_key(event)) {
                self->take_keyboard(event->time, true);
                return TRUE;
            }
            if (key == GDK_KEY_Escape) return FALSE;  // the dialog's own: it closes, a denial
            if (is_enter(key)) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
            return TRUE;
        }
        const bool activates = is_enter(key) || key == GDK_KEY_space || key == GDK_KEY_KP_Space;
        if (activates && !quiet && self->m_allow && gtk_widget_has_focus(self->m_allow.get())) return TRUE;
        return FALSE;
    });
}

// Keys in the page's window while the question is open: the named key gives
// the question the keyboard, and is not passed to the page; every other key
// is the page's.
gboolean PermissionDialogs::on_parent_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    return guarded_or<gboolean>(FALSE, [&]() -> gboolean {
        self->quiet_since_last_key();
        if (!self->m_dialog || !is_keyboard_key(event)) return FALSE;
        self->take_keyboard(event->time, true);
        return TRUE;
    });
}

// A click on the question gives it the keyboard, and goes on to what was
// clicked.
gboolean PermissionDialogs::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    guarded([&] {
        if (!self->m_keyboard) self->take_keyboard(event->time, false);
    });
    return FALSE;
}

void PermissionDialogs::hold_allow(bool restart_delay) {
    stop_delay();
    if (m_allow) gtk_widget_set_sensitive(m_allow.get(), FALSE);
    if (restart_delay)
        m_delay_source = g_timeout_add_full(G_PRIORITY_DEFAULT, kAllowDelayMs, on_allow_delay_over, this, nullptr);
}

void PermissionDialogs::stop_delay() {
    if (m_delay_source) g_source_remove(m_delay_source);
    m_delay_source = 0;
}

// The delay runs from the moment the question is on the screen, not from
// when it was made.
gboolean PermissionDialogs::on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    guarded([&] {
        self->m_mapped = true;
        self->hold_allow(true);
    });
    return FALSE;
}

// Losing the focus holds "Allow"; getting it back starts the delay again, so
// that a page cannot send the person's click from itself to the question.
// The first time the question gets the focus (from the click that gives it
// the keyboard, say) it has not lost it yet: the delay since it appeared
// holds.
void PermissionDialogs::on_active_changed(GObject* dialog, GParamSpec*, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    guarded([&] {
        const bool active = gtk_window_is_active(GTK_WINDOW(dialog));
        if (!self->m_had_focus) {
            self->m_had_focus = active;
            return;
        }
        self->hold_allow(active && self->m_mapped);
    });
}

gboolean PermissionDialogs::on_allow_delay_over(gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    self->m_delay_source = 0;
    guarded([&] {
        if (self->m_allow) gtk_widget_set_sensitive(self->m_allow.get(), TRUE);
    });
    return G_SOURCE_REMOVE;
}

void PermissionDialogs::withdraw(uint64_t question_id) {
    if (m_dialog && m_question_id == question_id) close_open_dialog();
}

void PermissionDialogs::close_open_dialog() {
    stop_delay();
    m_response.disconnect();
    m_map.disconnect();
    m_active.disconnect();
    m_key.disconnect();
    m_parent_key.disconnect();
    m_presses.clear();
    m_allow.reset();
    m_deny.reset();
    if (GObjectPtr<GtkWidget> dialog = std::move(m_dialog)) gtk_widget_destroy(dialog.get());
    m_question_id = 0;
    m_mapped = false;
    m_had_focus = false;
    m_keyboard = false;
}

void PermissionDialogs::on_response(GtkDialog*, gint response, gpointer data) {
    auto* self = static_cast<PermissionDialogs*>(data);
    guarded([&] {
        const uint64_t id = self->m_question_id;
        // Only the Allow button allows, and only while it takes clicks; Deny,
        // Escape, closing the dialog and its destruction with the window are
        // all a denial.
        const bool allow_taken = self->m_allow && gtk_widget_is_sensitive(self->m_allow.get());
        const auto decision = response == GTK_RESPONSE_ACCEPT && allow_taken
                                  ? shell::PermissionDecision::Allow
                                  : shell::PermissionDecision::Deny;
        self->close_open_dialog();
        if (self->m_on_answer) self->m_on_answer(id, decision);
    });
}

}  // namespace orvelin::gtk
