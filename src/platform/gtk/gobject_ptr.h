#pragma once

// Owner of one reference to a GObject. Every "transfer full" result goes
// straight into adopt(); a borrowed pointer that must outlive the call that
// gave it goes into ref(). There is no implicit conversion to T*: get() makes
// every use of the raw pointer visible.

#include <glib-object.h>

#include <utility>

namespace orvelin::gtk {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    GObjectPtr(std::nullptr_t) {}

    // Takes over a reference the caller already owns.
    [[nodiscard]] static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Takes a new reference. Floating references (widgets not yet packed) are
    // sunk, so the owner always holds a real one.
    [[nodiscard]] static GObjectPtr ref(T* object) {
        if (object) g_object_ref_sink(G_OBJECT(object));
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~GObjectPtr() { reset(); }

    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Hands the reference back to the caller (for "transfer full" parameters).
    [[nodiscard]] T* release() { return std::exchange(m_object, nullptr); }

    void reset() {
        if (T* object = std::exchange(m_object, nullptr)) g_object_unref(object);
    }

private:
    explicit GObjectPtr(T* object) : m_object(object) {}

    T* m_object = nullptr;
};

}  // namespace orvelin::gtk
