/*
 * Ties caller-chosen ids to cancel flags through one process-wide registry, whose lists are
 * touched only under its mutex. A FollowedFileJob enters its flag on construction and takes it out
 * on destruction. A cancel raises the flags it finds, or leaves its id behind for the next
 * constructor to pick up.
 */
#include "engines/file_jobs.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "base/logging.hpp"

namespace orlavinth::engines {
namespace {

// Cancels for ids no running job had; the oldest are forgotten first.
constexpr std::size_t k_early_cancels_kept = 32;

struct FileJobRegistry {
    std::mutex mutex;
    // Several running jobs may share an id, hence a multimap; std::less<> lets a string_view be
    // looked up without building a string.
    std::multimap<std::string, std::shared_ptr<std::atomic<bool>>, std::less<>> running;
    std::deque<std::string> early_cancels;
};

FileJobRegistry& file_job_registry() {
    static FileJobRegistry r;
    return r;
}

}  // namespace

FollowedFileJob::FollowedFileJob(const platform::AppHandle& app, std::optional<std::string> job_id)
    : m_app(app), m_id(std::move(job_id)) {
    if (!m_id) return;
    FileJobRegistry& r = file_job_registry();
    const std::lock_guard lock(r.mutex);
    if (const auto early = std::find(r.early_cancels.begin(), r.early_cancels.end(), *m_id);
        early != r.early_cancels.end()) {
        // A remembered cancel is used up by one job, so that a later job with the same id does not
        // inherit it.
        r.early_cancels.erase(early);
        m_cancel->store(true);
    }
    r.running.emplace(*m_id, m_cancel);
}

FollowedFileJob::~FollowedFileJob() {
    if (!m_id) return;
    FileJobRegistry& r = file_job_registry();
    const std::lock_guard lock(r.mutex);
    const auto [first, last] = r.running.equal_range(*m_id);
    for (auto it = first; it != last; ++it) {
        // Matched by flag, not id: another job with the same id must stay cancellable.
        if (it->second == m_cancel) {
            r.running.erase(it);
            break;
        }
    }
}

FileJobControl FollowedFileJob::control() const {
    if (!m_id) return {};
    // The callback owns copies of app and id, but the flag is a bare pointer into this job, so the
    // control must not be used after the job is destroyed.
    return {[app = m_app, id = *m_id](double share) {
                const platform::Json payload = {{"jobId", id}, {"progress", share}};
                if (Result<void> sent = app.events().emit("engine:progress", payload, platform::EventTarget::main_only);
                    !sent) {
                    logging::log_error(sent.error());
                }
            },
            m_cancel.get()};
}

void cancel_file_job(std::string_view job_id) {
    FileJobRegistry& r = file_job_registry();
    const std::lock_guard lock(r.mutex);
    const auto [first, last] = r.running.equal_range(job_id);
    if (first == last) {
        r.early_cancels.emplace_back(job_id);
        if (r.early_cancels.size() > k_early_cancels_kept) r.early_cancels.pop_front();
        return;
    }
    for (auto it = first; it != last; ++it) it->second->store(true);
}

}  // namespace orlavinth::engines
