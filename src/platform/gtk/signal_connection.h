#pragma once

// A signal handler connected for as long as its owner lives. The connection
// keeps a reference to the instance, so disconnecting in the destructor is
// always safe, even after GTK has destroyed the widget.

#include <glib-object.h>

#include <utility>

#include "platform/gtk/gobject_ptr.h"

namespace orvelin::gtk {

class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data,
                     GConnectFlags flags = GConnectFlags(0))
        : m_instance(GObjectPtr<GObject>::ref(G_OBJECT(instance))),
          m_id(g_signal_connect_data(instance, signal, handler, data, nullptr, flags)) {}

    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& other) noexcept
        : m_instance(std::move(other.m_instance)), m_id(std::exchange(other.m_id, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (m_instance && m_id && g_signal_handler_is_connected(m_instance.get(), m_id))
            g_signal_handler_disconnect(m_instance.get(), m_id);
        m_id = 0;
        m_instance.reset();
    }

private:
    GObjectPtr<GObject> m_instance;
    gulong m_id = 0;
};

}  // namespace orvelin::gtk
