// One instance per user: a later start hands its command line over; a socket left by a crashed instance does not
// keep a new one from starting.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "platform/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

using namespace std::chrono_literals;

bool operator==(const SecondStart& a, const SecondStart& b) {
    return a.argv == b.argv && a.cwd == b.cwd;
}

// Runs `later` on its own thread while this one serves the running instance's main context, as the app's main
// loop does.
template <typename T>
T while_serving(std::function<T()> later) {
    auto result = std::async(std::launch::async, std::move(later));
    // Only a bound on a broken run; nothing here takes long.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (result.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < give_up)
        g_main_context_iteration(nullptr, FALSE);
    return result.get();
}

TEST(SingleInstance, ALaterStartHandsItsCommandLineToTheRunningOne) {
    test::TempDir dir;
    auto first = claim_instance(dir.path(), {{"orlavinth"}, "/"});
    ASSERT_TRUE(first.ok()) << first.error().chain();
    ASSERT_NE(*first, nullptr);
    std::vector<SecondStart> received;
    (*first)->serve([&](SecondStart start) { received.push_back(std::move(start)); });

    const SecondStart later{{"/usr/bin/orlavinth", "--flag", "orlavinth://auth/callback?code=x", "é \n"}, "/work dir"};
    auto claimed =
        while_serving<Result<std::unique_ptr<PrimaryInstance>>>([&] { return claim_instance(dir.path(), later); });
    ASSERT_TRUE(claimed.ok()) << claimed.error().chain();
    EXPECT_EQ(*claimed, nullptr) << "a later start must not become a second running instance";
    ASSERT_EQ(received.size(), 1U);
    EXPECT_TRUE(received.front() == later);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced) {
    test::TempDir dir;
    std::filesystem::path socket;
    {
        auto first = claim_instance(dir.path(), {{"orlavinth"}, "/"});
        ASSERT_TRUE(first.ok() && *first);
        socket = (*first)->socket_path();
    }
    // What a killed instance leaves: a socket file nobody listens on, and no lock held.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);

    auto next = claim_instance(dir.path(), {{"orlavinth"}, "/"});
    ASSERT_TRUE(next.ok()) << next.error().chain();
    ASSERT_NE(*next, nullptr);
    int handed = 0;
    (*next)->serve([&](const SecondStart&) { ++handed; });
    auto sent = while_serving<Result<void>>([&] { return hand_over(socket, {{"orlavinth", "x"}, "/"}); });
    EXPECT_TRUE(sent.ok()) << sent.error().chain();
    EXPECT_EQ(handed, 1);
}

TEST(SingleInstance, OnlyWellFormedMessagesAreTaken) {
    const SecondStart start{{"a", "b"}, "/c"};
    const auto round_trip = decode_second_start(encode_second_start(start));
    ASSERT_TRUE(round_trip.has_value());
    EXPECT_TRUE(*round_trip == start);

    for (const char* text : {"", "[]", R"({"argv": ["a"]})", R"({"argv": "a", "cwd": "/"})",
                             R"({"argv": ["a", 1], "cwd": "/"})", R"({"argv": [], "cwd": 2})", R"({"argv": [)"})
        EXPECT_FALSE(decode_second_start(text).has_value()) << text;
}

}  // namespace
}  // namespace orlavinth::platform
