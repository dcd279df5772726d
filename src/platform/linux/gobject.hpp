// RAII owners for GLib/GObject resources. Main thread only unless the wrapped type says otherwise.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orlavinth::platform::gtk {

// Owns one reference of a GObject.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" return value).
    static GObjectPtr adopt(T* obj) { return GObjectPtr(obj); }
    // Adds a reference of its own.
    static GObjectPtr ref(T* obj) { return GObjectPtr(obj ? static_cast<T*>(g_object_ref(obj)) : nullptr); }

    // The reference moves with the pointer: its count is untouched, and the source is left null so
    // that its destructor has nothing to drop.
    GObjectPtr(GObjectPtr&& o) noexcept : m_obj(std::exchange(o.m_obj, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& o) noexcept {
        if (this != &o) reset(std::exchange(o.m_obj, nullptr));
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }

    T* get() const { return m_obj; }
    explicit operator bool() const { return m_obj != nullptr; }
    // Takes over the caller's reference to obj, as adopt does, and drops the one held before.
    // Handing in the pointer already held needs a second reference, because the first is dropped
    // before the pointer is stored.
    void reset(T* obj = nullptr) {
        if (m_obj) g_object_unref(m_obj);
        m_obj = obj;
    }
    // The caller now owns the reference and must drop it; this object is left empty.
    T* release() { return std::exchange(m_obj, nullptr); }

private:
    explicit GObjectPtr(T* obj) : m_obj(obj) {}
    T* m_obj = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

// g_error_free must not be given null; unique_ptr runs its deleter only on a non-null pointer,
// which keeps that rule.
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A signal handler connected for the lifetime of this object.
class SignalConnection {
public:
    SignalConnection() = default;
    // The instance is borrowed, without a reference of its own, so it must still be alive when
    // disconnect() or the destructor runs.
    SignalConnection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {}
    SignalConnection(SignalConnection&& o) noexcept
        : m_instance(std::exchange(o.m_instance, nullptr)), m_id(std::exchange(o.m_id, 0)) {}
    SignalConnection& operator=(SignalConnection&& o) noexcept {
        if (this != &o) {
            disconnect();
            m_instance = std::exchange(o.m_instance, nullptr);
            m_id = std::exchange(o.m_id, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    // Can be called repeatedly, since both fields are cleared. GLib may already have removed the
    // handler, as it does when the instance is disposed; disconnecting an id that is gone would
    // log a critical warning, hence the check.
    void disconnect() {
        if (m_instance && m_id && g_signal_handler_is_connected(m_instance, m_id))
            g_signal_handler_disconnect(m_instance, m_id);
        m_instance = nullptr;
        m_id = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};

// The callback's signature is not checked, because G_CALLBACK casts it, so it must match the
// signal. The data pointer is passed on as it is and must stay valid until the handler is
// disconnected.
template <typename Instance, typename Callback>
SignalConnection connect_signal(Instance* instance, const char* signal, Callback cb, gpointer data) {
    const gulong id = g_signal_connect(instance, signal, G_CALLBACK(cb), data);
    return {instance, id};
}

}  // namespace orlavinth::platform::gtk
