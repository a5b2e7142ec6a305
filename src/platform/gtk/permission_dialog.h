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
//
// Built as well for a page that asks on a key press while the person types
// into it, so that the keys that follow (Tab and space, as to the next
// field) would answer. The question does not take the keyboard: it asks the
// desktop not to give it the focus when it appears, and the page keeps it;
// the focus that a desktop gives it, then or later, is not the keyboard
// either. It takes the
// keyboard on a click, or on kKeyboardKey pressed in its window or in the
// page's (the question says so). Until then, where the desktop gave it the
// focus all the same, keys do nothing in it but deny (Escape, Enter) or take
// the keyboard. Once it has the keyboard, "Allow" still takes no key until
// kAllowDelayMs after the last key press.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "shell/permission_requests.h"

namespace orvelin::gtk {

inline constexpr guint kAllowDelayMs = 1000;
// The key that gives the question the keyboard, and its name in the question.
inline constexpr guint kKeyboardKey = GDK_KEY_F6;
inline constexpr const char* kKeyboardKeyName = "F6";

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
    static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean on_parent_key(GtkWidget*, GdkEventKey* event, gpointer data);
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
    // The question takes the keyboard: the desktop may give it the focus.
    void take_keyboard(guint32 time, bool focus_deny);
    // Whether a key press lets "Allow" take a key: kAllowDelayMs have gone
    // by since the key before it. Every key press counts.
    bool quiet_since_last_key();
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
    SignalConnection m_key;
    SignalConnection m_parent_key;
    std::vector<SignalConnection> m_presses;
    GObjectPtr<GtkWidget> m_deny;
    guint m_delay_source = 0;
    bool m_mapped = false;
    bool m_had_focus = false;   // the dialog has been the active window
    bool m_keyboard = false;    // the question has taken the keyboard
    gint64 m_last_key_us = 0;   // monotonic time of the last key press
    uint64_t m_question_id = 0;
};

}  // namespace orvelin::gtk
