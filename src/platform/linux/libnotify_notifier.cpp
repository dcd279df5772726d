/*
 * Shows desktop notifications through libnotify and keeps a record of the ones on screen, keyed by
 * the caller's id. A record enters the list once the server has accepted the notification, and
 * leaves it either through close or through the "closed" signal. That signal's handler finds its
 * way back to the list through the owner pointer in the record.
 */
#include <libnotify/notify.h>

#include <algorithm>
#include <mutex>

#include "platform/linux/gobject.hpp"
#include "platform/notifications.hpp"

namespace orlavinth::platform {
namespace {

class LibnotifyNotifier final : public Notifier {
public:
    Result<void> show(const Notification& n) override {
        if (!notify_is_initted() && !notify_init("Orlavinth"))
            return Error("the notification service is not available");
        // An id has at most one notification: showing it again closes the earlier one first, and
        // that one stays closed even if the new one fails.
        close(n.id);
        // On the heap because the signal handler keeps its address: growth of the list moves the
        // pointers, not the records.
        auto shown = std::make_unique<Shown>(Shown{this, n, {}, {}});
        shown->handle = gtk::GObjectPtr<NotifyNotification>::adopt(notify_notification_new(
            n.title.c_str(), n.body.empty() ? nullptr : n.body.c_str(), n.icon.empty() ? nullptr : n.icon.c_str()));
        GError* raw = nullptr;
        if (!notify_notification_show(shown->handle.get(), &raw)) {
            const gtk::GErrorPtr error(raw);
            return Error(std::string("cannot show the notification: ") + (error ? error->message : "unknown error"));
        }
        // Connected only after a successful show, so a failed one leaves no handler pointing at a
        // record about to be freed.
        shown->closed = gtk::connect_signal(shown->handle.get(), "closed", &LibnotifyNotifier::on_closed, shown.get());
        m_shown.push_back(std::move(shown));
        return {};
    }

    void close(int id) override {
        const auto it = std::find_if(m_shown.begin(), m_shown.end(), [id](const auto& s) { return s->note.id == id; });
        if (it == m_shown.end()) return;
        (*it)->closed.disconnect();
        // The handler is disconnected by now, so a "closed" signal caused by this call cannot
        // erase the record while the iterator is in use.
        notify_notification_close((*it)->handle.get(), nullptr);
        m_shown.erase(it);
    }

    std::vector<Notification> active() const override {
        std::vector<Notification> out;
        for (const auto& s : m_shown) out.push_back(s->note);
        return out;
    }

private:
    struct Shown {
        LibnotifyNotifier* owner;
        Notification note;
        gtk::GObjectPtr<NotifyNotification> handle;
        gtk::SignalConnection closed;
    };

    // The user or the server closed it.
    static void on_closed(NotifyNotification* /*handle*/, gpointer data) {
        auto* shown = static_cast<Shown*>(data);
        auto& list = shown->owner->m_shown;
        const auto it = std::find_if(list.begin(), list.end(), [shown](const auto& s) { return s.get() == shown; });
        if (it == list.end()) return;
        // Inside the handle's own signal: keep the handle alive until the emission returns. The idle source
        // owns that reference and drops it when it is removed.
        gpointer keep = g_object_ref((*it)->handle.get());
        // Frees the record, so neither `shown` nor the iterator may be used after this.
        list.erase(it);
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, keep, g_object_unref);
    }

    std::vector<std::unique_ptr<Shown>> m_shown;
};

}  // namespace

std::shared_ptr<Notifier> desktop_notifier() {
    static const auto notifier = std::make_shared<LibnotifyNotifier>();
    return notifier;
}

}  // namespace orlavinth::platform
