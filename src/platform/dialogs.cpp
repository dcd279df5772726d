/*
 * Turns callback-style dialogs into calls that block until there is an answer. The waiting thread
 * holds a future, the dialog's callback holds the matching promise, and the dialog is shown
 * through the main loop. The waiter is released by the callback's call or by the loss of its last
 * copy, whichever comes first.
 */
#include "platform/dialogs.hpp"

#include <future>
#include <mutex>

#include "platform/call_on_main.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;

// The one answer of a dialog; "cancelled" when every holder dropped it unanswered.
class Answer {
public:
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    // Without this, a promise dropped unanswered would make the waiter's `get` throw instead of
    // returning a cancellation.
    ~Answer() { give(std::nullopt); }

    std::future<std::optional<fs::path>> future() { return m_promise.get_future(); }
    void give(std::optional<fs::path> path) {
        const std::lock_guard lock(m_mutex);
        // A promise throws on a second value, so the first answer counts and the destructor's is
        // ignored after a real one.
        if (m_given) return;
        m_given = true;
        m_promise.set_value(std::move(path));
    }

private:
    std::mutex m_mutex;
    bool m_given = false;  // guarded by m_mutex
    std::promise<std::optional<fs::path>> m_promise;
};

template <typename Show>
std::optional<fs::path> show_and_wait(const AppHandle& app, Show show) {
    auto answer = std::make_shared<Answer>();
    auto result = answer->future();
    DialogDone done = [answer](std::optional<fs::path> path) { answer->give(std::move(path)); };
    // Only the callback may keep the Answer alive: a reference held here during the wait would
    // keep its destructor from running, and a dropped dialog would block this thread forever.
    answer.reset();
    std::shared_ptr<Dialogs> desktop = dialogs(app);
    call_on_main(app.main_loop(), [&] { show(*desktop, std::move(done)); });
    return result.get();
}

}  // namespace

std::shared_ptr<Dialogs> dialogs(const AppHandle& app) {
    if (auto managed = app.states().get<Dialogs>()) return managed;
    return desktop_dialogs();
}

std::optional<fs::path> pick_file_and_wait(const AppHandle& app, const OpenDialogOptions& options) {
    return show_and_wait(app, [&](Dialogs& d, DialogDone done) { d.pick_file(options, std::move(done)); });
}

std::optional<fs::path> save_file_and_wait(const AppHandle& app, const SaveDialogOptions& options) {
    return show_and_wait(app, [&](Dialogs& d, DialogDone done) { d.save_file(options, std::move(done)); });
}

}  // namespace orlavinth::platform
