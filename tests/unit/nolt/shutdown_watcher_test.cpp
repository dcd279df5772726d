// nolt's shutdown watcher needs a signal descriptor and a wake descriptor; without either it could not be
// stopped cleanly, so it must refuse to start with a message that says which one failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "lifecycle.hpp"

namespace nolt {
namespace {

using orlavinth::process::UniqueFd;

TEST(NoltShutdownWatcher, CheckedFdOwnsADescriptorOrNamesTheFailedCall) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Result<UniqueFd> owned = checked_fd(fd, "open");
    ASSERT_TRUE(owned.ok());
    EXPECT_EQ(owned->get(), fd);

    errno = EMFILE;
    const Result<UniqueFd> failed = checked_fd(-1, "eventfd");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "eventfd failed: Too many open files");
}

// Uses up every descriptor under a lowered limit but `spare`, and restores both when it goes.
class DescriptorsUsedUp {
public:
    explicit DescriptorsUsedUp(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit low = m_saved;
        low.rlim_cur = 256;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) break;
            m_filler.emplace_back(fd);
        }
        for (int i = 0; i < spare && !m_filler.empty(); ++i) m_filler.pop_back();
    }
    ~DescriptorsUsedUp() {
        m_filler.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

private:
    rlimit m_saved{};
    std::vector<UniqueFd> m_filler;
};

TEST(NoltShutdownWatcher, RefusesToStartWithoutItsDescriptorsAndStartsOnceTheyAreFree) {
    const struct {
        int spare;
        std::string message;
    } cases[] = {
        {0, "signalfd failed: Too many open files"},
        {1, "eventfd failed: Too many open files"},
    };
    for (const auto& c : cases) {
        Result<std::unique_ptr<ShutdownWatcher>> watcher = make_error(ErrorCode::internal_error, "not tried");
        {
            const DescriptorsUsedUp used_up(c.spare);
            watcher = ShutdownWatcher::start(::getppid(), [] {});
        }
        ASSERT_FALSE(watcher.ok()) << c.message;
        EXPECT_EQ(watcher.error().message, c.message);
    }
    const Result<std::unique_ptr<ShutdownWatcher>> watcher = ShutdownWatcher::start(::getppid(), [] {});
    ASSERT_TRUE(watcher.ok()) << watcher.error().message;
}

}  // namespace
}  // namespace nolt
