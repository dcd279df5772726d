// The refresh token in a real Secret Service: gnome-keyring on a D-Bus bus of the test's own, unlocked with a
// password on its standard input, or no keyring at all, or one that was never unlocked. Each test case runs in a
// process of its own (as ctest runs them): the process's session bus is chosen at its first use.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../startup/private_bus.hpp"
#include "accounts/session_store.hpp"
#include "accounts/sign_in.hpp"
#include "accounts_test_support.hpp"
#include "base/process.hpp"
#include "fake_account_service.hpp"
#include "support/app_under_test.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::accounts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* k_refresh = "rt-keyring-61c0e2a9";
constexpr const char* k_rotated = "rt-keyring-rotated-4d7b";
constexpr const char* k_password = "keyring-test-Password!";

enum class Keyring { none, locked, unlocked };

class KeyringStore : public ::testing::Test {
protected:
    void start(Keyring keyring) {
        fs::create_directories(home() / "data");
        fs::create_directories(home() / "run");
        fs::permissions(home() / "run", fs::perms::owner_all);
        m_bus.emplace(m_dir.path());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().c_str(), 1);
        // The process's own connection must outlive the bus without ending the process with it.
        GError* error = nullptr;
        m_connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        ASSERT_NE(m_connection, nullptr) << (error != nullptr ? error->message : "");
        g_dbus_connection_set_exit_on_close(m_connection, FALSE);
        if (keyring == Keyring::none) return;

        process::SpawnOptions options;
        options.env = {{"HOME", home().string()},
                       {"XDG_DATA_HOME", (home() / "data").string()},
                       {"XDG_RUNTIME_DIR", (home() / "run").string()}};
        options.stdin_mode = process::StdinMode::pipe;
        options.stdout_mode = process::OutputMode::null;
        options.stderr_mode = process::OutputMode::null;
        std::vector<std::string> argv{"gnome-keyring-daemon", "--foreground", "--components=secrets"};
        if (keyring == Keyring::unlocked) argv.emplace_back("--unlock");
        auto daemon = process::Child::spawn(argv, std::move(options));
        ASSERT_TRUE(daemon.ok()) << daemon.error().message();
        m_keyring.emplace(std::move(daemon).value());
        if (keyring == Keyring::unlocked) {
            ASSERT_TRUE(m_keyring->write_stdin("pass").ok());
        }
        m_keyring->close_stdin();
        ASSERT_TRUE(test::eventually([&] { return owned("org.freedesktop.secrets"); }, 30s));
    }

    ~KeyringStore() override {
        secret_service_disconnect();
        if (m_connection != nullptr) {
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        m_keyring.reset();
        m_bus.reset();
    }

    fs::path home() const { return m_dir.path() / "home"; }

    bool owned(const char* name) const {
        GVariant* reply = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply == nullptr) return false;
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        g_variant_unref(reply);
        return has != FALSE;
    }

    // What secret-tool, an outside view of the store, says; nullopt when it fails.
    static std::optional<std::string> secret_tool(const std::vector<std::string>& argv) {
        auto ran = process::run_and_capture(argv);
        if (!ran || !ran->status.success()) return std::nullopt;
        return ran->out + ran->err;
    }

    test::TempDir m_dir;
    test::VerboseLog m_log{m_dir.path() / "logs"};
    std::optional<test::PrivateBus> m_bus;
    GDBusConnection* m_connection = nullptr;
    std::optional<process::Child> m_keyring;
};

TEST_F(KeyringStore, TheRefreshTokenIsStoredReadRotatedAndDeleted) {
    start(Keyring::unlocked);
    test::FakeAccountService service;
    test::ServiceSettings settings(service.origin(), test::k_anon_key);
    platform::CredentialStore& store = *platform::secret_service_store();
    EXPECT_FALSE(load_refresh_token(store).has_value());

    // A sign-in stores the token where the desktop's tools find it, under the entry's attributes and label.
    accounts::AuthState pending;
    SignIn flow{pending, store};
    service.issue("acc-k", k_refresh);
    ASSERT_TRUE(sign_in_with_password(flow, "a@b.c", k_password).ok());
    EXPECT_EQ(load_refresh_token(store), k_refresh);
    EXPECT_EQ(secret_tool({"secret-tool", "lookup", "service", "Orlavinth", "user", "supabase-refresh-token"}),
              k_refresh);
    const auto listed = secret_tool({"secret-tool", "search", "--all", "service", "Orlavinth"});
    ASSERT_TRUE(listed.has_value());
    EXPECT_NE(listed->find("label = supabase-refresh-token.Orlavinth"), std::string::npos) << *listed;
    EXPECT_TRUE(account_status(store).signed_in);

    // The refresh rotates it in place: still one entry.
    service.issue("acc-k2", k_rotated);
    ASSERT_TRUE(refresh_session(store).ok());
    EXPECT_EQ(service.last_request().body, std::string(R"({"refresh_token":")") + k_refresh + "\"}");
    EXPECT_EQ(load_refresh_token(store), k_rotated);
    const auto after = secret_tool({"secret-tool", "search", "--all", "service", "Orlavinth"});
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->find("label = "), after->rfind("label = ")) << *after;

    sign_out(store);
    EXPECT_FALSE(load_refresh_token(store).has_value());
    EXPECT_FALSE(account_status(store).signed_in);
    sign_out(store);  // nothing to delete: still fine

    // A secret written by someone else that is not text reads as signed out.
    ASSERT_TRUE(secret_tool({"sh", "-c",
                             "printf '\\377\\376\\375' | secret-tool store --label=x service Orlavinth user "
                             "supabase-refresh-token"})
                    .has_value());
    EXPECT_FALSE(load_refresh_token(store).has_value());

    // Only the keyring's own encrypted file may hold them.
    test::expect_no_secret_in_files(m_dir.path(), {k_refresh, k_rotated, k_password});
}

TEST_F(KeyringStore, WithoutAKeyringTheMessagesComeAtOnce) {
    start(Keyring::none);
    test::FakeAccountService service;
    test::ServiceSettings settings(service.origin(), test::k_anon_key);
    platform::CredentialStore& store = *platform::secret_service_store();

    const auto saved = save_refresh_token(store, k_refresh);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message().rfind("keychain unavailable: Couldn't access platform secure storage: ", 0), 0U)
        << saved.error().message();
    EXPECT_FALSE(load_refresh_token(store).has_value());
    sign_out(store);
    EXPECT_EQ(to_json(account_status(store)).dump(), R"({"signed_in":false,"configured":true})");

    accounts::AuthState pending;
    SignIn flow{pending, store};
    service.issue("acc-k", k_refresh);
    const auto signed_in = sign_in_with_password(flow, "a@b.c", k_password);
    ASSERT_FALSE(signed_in.ok());
    EXPECT_EQ(signed_in.error().message(), saved.error().message());
    test::expect_no_secret_in_files(m_dir.path(), {k_refresh, k_password});
}

// A keyring that was never unlocked would ask for a password in a prompt window; nothing here may wait for one.
TEST_F(KeyringStore, ALockedKeyringIsReportedWithoutAPrompt) {
    start(Keyring::locked);
    platform::CredentialStore& store = *platform::secret_service_store();
    const auto saved = save_refresh_token(store, k_refresh);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(),
              "could not save to keychain: Couldn't access platform secure storage: there is no default keyring");
    EXPECT_FALSE(load_refresh_token(store).has_value());
    sign_out(store);
}

}  // namespace
}  // namespace orlavinth::accounts
