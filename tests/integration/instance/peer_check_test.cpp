// The instance socket between two accounts: neither side hands links to, or takes them from, another user.
// Needs root, to run the other side as "nobody" (setpriv); the other side is Python, which "nobody" can load.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <thread>

#include "platform/single_instance.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder made for the purpose that "nobody" may reach (the test's own temporary folder is private).
class SharedFolder {
public:
    SharedFolder() {
        char name[] = "/tmp/orlavinth-peer-XXXXXX";
        if (::mkdtemp(name) != nullptr) m_path = name;
        ::chmod(m_path.c_str(), 01777);
    }
    ~SharedFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::vector<std::string> as_nobody(const std::string& python) {
    return {"/usr/bin/setpriv",
            "--reuid=65534",
            "--regid=65534",
            "--clear-groups",
            test::test_env("ORLAVINTH_PYTHON"),
            "-c",
            python};
}

class PeerCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "another account needs root to run";
        ASSERT_FALSE(m_folder.path().empty());
    }
    SharedFolder m_folder;
};

TEST_F(PeerCheck, TheRunningInstanceClosesAnotherUsersConnectionUnread) {
    auto primary = claim_instance(m_folder.path(), {{"orlavinth"}, "/"});
    ASSERT_TRUE(primary.ok() && *primary) << (primary.ok() ? "" : primary.error().chain());
    const fs::path socket = (*primary)->socket_path();
    ::chmod(socket.c_str(), 0777);  // only the peer check stands in the way now
    std::vector<SecondStart> received;
    (*primary)->serve([&](SecondStart start) { received.push_back(std::move(start)); });

    const std::string client =
        "import socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        "s.connect(sys.argv[1])\n"
        "try:\n"
        "    s.sendall(b'{\"argv\":[\"orlavinth\",\"orlavinth://auth/callback?code=forged\"],\"cwd\":\"/\"}')\n"
        "    s.shutdown(socket.SHUT_WR)\n"
        "    answer=s.recv(16)\n"
        "except ConnectionError:\n"
        "    answer=b''\n"  // closed unread: the close may come as a reset
        "print('answer', repr(answer))\n";
    auto argv = as_nobody(client);
    argv.push_back(socket.string());
    auto run = std::async(std::launch::async, [&] { return test::run_child(argv, {{}, 30s}); });
    while (run.wait_for(1ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    const test::ChildResult forged = run.get();
    ASSERT_TRUE(forged.succeeded()) << forged.describe() << forged.err;
    EXPECT_EQ(forged.out, "answer b''\n") << "another user's start got an answer";

    // Our own user's start, after it, is taken: the refusal was the peer check, not a deaf socket.
    auto ours = std::async(std::launch::async, [&] { return hand_over(socket, {{"orlavinth", "mine"}, "/"}); });
    while (ours.wait_for(1ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(ours.get().ok());
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received.front().argv, (std::vector<std::string>{"orlavinth", "mine"}));
}

TEST_F(PeerCheck, ALaterStartSendsNothingToAnInstanceOfAnotherUser) {
    const fs::path socket = m_folder.path() / "other.sock";
    const std::string server =
        "import os,socket,sys\n"
        "s=socket.socket(socket.AF_UNIX)\n"
        // Bound and listening under another name first: the socket appears ready or not at all.
        "s.bind(sys.argv[1]+'.new'); os.chmod(sys.argv[1]+'.new', 0o777); s.listen(1); s.settimeout(30)\n"
        "os.rename(sys.argv[1]+'.new', sys.argv[1])\n"
        "c,_=s.accept(); c.settimeout(30)\n"
        "data=b''\n"
        "while True:\n"
        "    b=c.recv(4096)\n"
        "    if not b: break\n"
        "    data+=b\n"
        "print('got', len(data))\n";
    auto argv = as_nobody(server);
    argv.push_back(socket.string());
    auto run = std::async(std::launch::async, [&] { return test::run_child(argv, {{}, 60s}); });
    const auto give_up = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(socket) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(10ms);

    auto sent = hand_over(socket, {{"orlavinth", "orlavinth://auth/callback?code=x"}, "/"});
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message(), "the instance listening there runs as another user");
    const test::ChildResult other = run.get();
    EXPECT_EQ(other.out, "got 0\n") << other.describe() << other.err;
}

}  // namespace
}  // namespace orlavinth::platform
