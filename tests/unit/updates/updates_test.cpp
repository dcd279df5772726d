/*
 * Tests the update path from version ordering and feed parsing, through signature checks, to a
 * full check, download and install against an HTTP server on the loopback address. The Updater
 * fixture ties the pieces together: it publishes a signed gzip tar and a JSON feed through
 * FeedServer, then runs check, download and install, in that order, on a fake installation in a
 * temporary folder. Expected errors are mostly compared by exact message and the folders by full
 * listing, so a reworded message or a stray file fails a test. The last test drives the same path
 * through the plug-in's commands.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.hpp"
#include "minisign_signer.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"
#include "updates/feed.hpp"
#include "updates/minisign.hpp"
#include "updates/updater.hpp"
#include "updates/version.hpp"

namespace orlavinth::updates {
namespace {

namespace fs = std::filesystem;
using test::MinisignKey;
using test::TarEntry;
using Strings = std::vector<std::string>;

TEST(Version, OrdersByPrecedence) {
    // The order is numeric where a part is a number: 1.0.0-beta.2 before 1.0.0-beta.11 and 1.2.0
    // before 1.10.0 would both fail if compared as text. A pre-release sorts below its release,
    // and a numeric identifier (alpha.1) below a word (alpha.beta).
    const Strings ascending = {"0.9.9",        "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
                               "1.0.1",        "1.2.0",         "1.10.0",        "10.0.0"};
    // Comparing neighbours is enough, because the rest of the order follows by transitivity.
    // Writing i + 1 < size() keeps the second index in range.
    for (size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = parse_version(ascending[i]);
        const auto b = parse_version(ascending[i + 1]);
        // ASSERT rather than EXPECT, since the next line dereferences both results.
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    }
    // A leading v is accepted, and build metadata after the plus sign takes no part in equality.
    EXPECT_EQ(*parse_version("v1.2.3+build.7"), *parse_version("1.2.3"));
    // The rejected forms cover too few or too many parts, a leading zero, a non-digit, an empty
    // pre-release or build identifier, and a sign.
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b", "1.2.3+", "-1.2.3"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

// read_feed answers in two layers: the outer result fails for an unusable feed, while a success
// holding nothing means there is no newer version. That is why the checks below test both r and
// *r.
TEST(Feed, OffersOnlyANewerVersionWithADownloadForThisPlatform) {
    const Version current = *parse_version("1.0.0");
    const auto feed = [](const std::string& version, const std::string& platform) {
        return Json{{"version", version},
                    {"notes", "Fixes"},
                    {"pub_date", "2026-05-01T12:00:00Z"},
                    {"platforms", {{platform, {{"url", "http://127.0.0.1/a.tar.gz"}, {"signature", "c2ln"}}}}}}
            .dump();
    };
    auto newer = read_feed(feed("1.0.1", "linux-x86_64"), current, "linux-x86_64");
    ASSERT_TRUE(newer && *newer);
    EXPECT_EQ((*newer)->version, "1.0.1");
    EXPECT_EQ((*newer)->notes, "Fixes");
    EXPECT_EQ((*newer)->date, "2026-05-01T12:00:00Z");
    EXPECT_EQ((*newer)->url, "http://127.0.0.1/a.tar.gz");

    // These feeds carry a download for linux-aarch64 only, yet linux-x86_64 gets a success with no
    // offer. The version must therefore be compared before the platform is looked up, or a running
    // copy that is up to date would see an error.
    for (const char* same_or_older : {"1.0.0", "0.9.0", "1.0.0-rc.1"}) {
        auto r = read_feed(feed(same_or_older, "linux-aarch64"), current, "linux-x86_64");
        ASSERT_TRUE(r) << same_or_older;
        EXPECT_FALSE(*r) << same_or_older;
    }
    struct Bad {
        std::string body;
        std::string message;
    };
    // The version is judged first: the "soon" feed has no platforms at all, but the complaint is
    // about its version. The last two feeds carry versions above 1.0.0, so they get as far as the
    // platform lookup.
    const Bad bad[] = {
        {"[]", "The update feed is not a JSON object"},
        {"not json", "The update feed is not a JSON object"},
        {R"({"version": "soon"})", "The update feed's version \"soon\" is not a version number"},
        {feed("1.1.0", "windows-x86_64"), "The update feed has no download for linux-x86_64"},
        {R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "http://x/"}}})",
         "The update feed's download for linux-x86_64 lacks its url or signature"},
    };
    for (const Bad& b : bad) {
        auto r = read_feed(b.body, current, "linux-x86_64");
        ASSERT_FALSE(r) << b.body;
        EXPECT_EQ(r.error().message(), b.message);
    }
}

class Minisign : public ::testing::Test {
protected:
    // Runs the whole chain from settings to verdict. The key is parsed before the signature, and a
    // failure to parse either comes back through the same Result as a failed verification.
    Result<void> verify(const std::string& content, const std::string& signature_setting,
                        const std::string& key_setting) {
        // verify_file takes a path, so the content has to be on disk before it is called.
        test::write_bytes(m_dir / "file", content);
        const PublicKey key = ORL_TRY(parse_public_key(key_setting));
        const Signature sig = ORL_TRY(parse_signature(signature_setting));
        return verify_file(m_dir / "file", sig, key);
    }
    test::TempDir m_dir;
    MinisignKey m_key;
};

TEST_F(Minisign, AcceptsOnlyTheSignedContentUnderTheSignedComment) {
    const std::string data = test::noise(70000);
    // Both key forms, both signature modes.
    EXPECT_TRUE(verify(data, m_key.sign(data), m_key.public_key_setting()));
    EXPECT_TRUE(verify(data, m_key.sign(data, MinisignKey::Mode::plain), m_key.public_key_line()));

    std::string changed = data;
    // Flips one bit and keeps the length, so a size check alone could not notice the change. Index
    // 12345 lies well inside the 70000 bytes.
    changed[12345] ^= 1;
    auto r = verify(changed, m_key.sign(data), m_key.public_key_setting());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "The update's signature does not match its content");

    const MinisignKey other;
    // The signature is valid for this data, only made with another key. The message must tell that
    // apart from altered content.
    r = verify(data, other.sign(data), m_key.public_key_setting());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "The update is signed with a different key");

    // The trusted comment is signed too: changing it breaks the global signature.
    Signature forged = *parse_signature(m_key.sign(data, MinisignKey::Mode::prehashed, "timestamp:1"));
    // The comment is altered after parsing, so the signature over the file still matches and only
    // the check of the comment can fail.
    forged.trusted_comment = "timestamp:2";
    // This case skips the verify helper, because it needs an already parsed signature, and so it
    // writes the file itself.
    test::write_bytes(m_dir / "file", data);
    r = verify_file(m_dir / "file", forged, *parse_public_key(m_key.public_key_setting()));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "The update's signature has a forged comment");

    // The last entry is well-formed base64, so it passes decoding and has to be rejected for what
    // it decodes to.
    for (const std::string& junk : {std::string(), std::string("not base64!"), test::base64("hello")}) {
        EXPECT_FALSE(parse_public_key(junk)) << junk;
        EXPECT_FALSE(parse_signature(junk)) << junk;
    }
}

// A loopback update feed: fixed bodies by path, and every path asked for.
class FeedServer {
public:
    // The order matters: the handler is registered and the port bound before the thread starts, so
    // m_port is final by the time anything reads it. The closing wait makes sure that requests
    // sent after construction are answered and that stop() in the destructor meets a running
    // server.
    FeedServer() {
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const std::lock_guard lock(m_mutex);
            // Recorded before the lookup, so paths answered with 404 show up in seen() as well.
            m_seen.push_back(req.path);
            const auto it = m_bodies.find(req.path);
            if (it == m_bodies.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/octet-stream");
        });
        // The system picks a free port, so tests running at the same time do not collide.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return, which lets the join finish. Destroying a thread that
    // is still joinable would terminate the process.
    ~FeedServer() {
        m_server.stop();
        m_thread.join();
    }
    // The handler and the thread both hold this, so the object has to stay where it was built.
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Replaces an earlier body for the same path, which lets a test publish a new feed between two
    // checks.
    void serve(const std::string& path, std::string body) {
        const std::lock_guard lock(m_mutex);
        m_bodies[path] = std::move(body);
    }
    // Returns a copy made under the lock, since the server thread may append to the list at any
    // time.
    Strings seen() const {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Guards m_bodies and m_seen, which the test thread shares with the request handler. It is
    // mutable so that seen() can lock it while const.
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_bodies;
    Strings m_seen;
};

class Updater : public ::testing::Test {
protected:
    // Builds the old installation in apps/orlavinth, with the download folder tmp outside apps.
    // The snapshot comes last so that it holds the finished tree, and it covers all of apps so
    // that leftovers beside the installation count as changes too.
    void SetUp() override {
        fs::create_directories(install());
        fs::create_directories(m_dir / "tmp");
        test::write_bytes(install() / "orlavinth", "old program");
        fs::permissions(install() / "orlavinth", fs::perms(0755));
        test::write_bytes(install() / "nolt", "old sidecar");
        m_before = test::list_tree(m_dir / "apps");
    }

    fs::path install() const { return m_dir / "apps" / "orlavinth"; }

    // Not const, because the installed callback writes m_relaunch. Both callbacks hold the
    // fixture's address, so nothing made from these settings may outlive the test.
    UpdaterSettings settings() {
        UpdaterSettings s;
        s.feed_url = m_feed.url("/latest.json");
        s.public_key = m_key.public_key_setting();
        s.current_version = "1.0.0";
        s.executable = install() / "orlavinth";
        s.download_folder = m_dir / "tmp";
        s.platform = "linux-x86_64";
        // Answers from m_read_only instead of real permissions, so a test can declare a folder
        // read-only without touching the disk. The match is on the exact path: listing a folder
        // does not cover those below it.
        s.writable = [this](const fs::path& folder) { return !m_read_only.contains(folder); };
        // Records the program to start again rather than starting it.
        s.installed = [this](const fs::path& exe) { m_relaunch = exe; };
        return s;
    }

    // Publishes `archive` as version 1.0.1 with `signature` (by default the test key's over the archive).
    void publish(const std::string& archive, std::optional<std::string> signature = std::nullopt) {
        m_feed.serve("/release.tar.gz", archive);
        // Without an explicit signature the archive is signed as it is, even when damaged, so that
        // such a case gets past the signature check.
        Json download{{"url", m_feed.url("/release.tar.gz")},
                      {"signature", signature ? *signature : m_key.sign(archive)}};
        Json feed{{"version", "1.0.1"}, {"notes", "Faster\nand smaller"}, {"pub_date", "2026-05-01T12:00:00Z"}};
        feed["platforms"]["linux-x86_64"] = std::move(download);
        m_feed.serve("/latest.json", feed.dump());
    }

    // Everything sits under one versioned top folder, which the installed tree must not contain.
    // Extra entries go last, so an archive spoiled by one still begins with a complete, valid
    // release.
    static std::string release(std::vector<TarEntry> extra = {}) {
        std::vector<TarEntry> entries = {TarEntry::directory("orlavinth-1.0.1/"),
                                         TarEntry::executable("orlavinth-1.0.1/orlavinth", "new program"),
                                         TarEntry::file("orlavinth-1.0.1/nolt", "new sidecar"),
                                         TarEntry::file("orlavinth-1.0.1/share/marker", "1.0.1")};
        entries.insert(entries.end(), extra.begin(), extra.end());
        return test::make_tar(entries, test::Compression::gzip);
    }

    // Check, download and install; the first failure's message, or "" when all passed.
    std::string update_all() {
        // The handle lives only in this function, so by the time a caller inspects the download
        // folder it has already been released.
        auto update = check_for_update(settings());
        if (!update) return update.error().message();
        if (!*update) return "no update";
        if (auto d = (*update)->download({}); !d) return d.error().message();
        if (auto i = (*update)->install(); !i) return i.error().message();
        return "";
    }

    // Directory iteration has no fixed order, hence the sort. A dot sorts before letters, so a
    // hidden replaced copy comes ahead of orlavinth.
    Strings siblings() const {
        Strings names;
        for (const auto& e : fs::directory_iterator(m_dir / "apps")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir m_dir;
    MinisignKey m_key;
    FeedServer m_feed;
    Strings m_before;
    std::set<fs::path> m_read_only;
    // Stays empty until the installed callback runs, so a refused update can be told from a
    // finished one.
    std::optional<fs::path> m_relaunch;
};

TEST_F(Updater, NotConfiguredFetchesNothing) {
    publish(release());
    // Clears the feed address in the first round and the public key in the second: lacking either
    // one counts as not configured.
    for (const bool feed_set : {false, true}) {
        UpdaterSettings s = settings();
        (feed_set ? s.public_key : s.feed_url).clear();
        auto r = check_for_update(std::move(s));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), k_not_configured);
    }
    // A good release was published, so an empty list shows that the settings are checked before
    // any request goes out.
    EXPECT_TRUE(m_feed.seen().empty());
}

TEST_F(Updater, ReportsNoUpdateForTheRunningVersion) {
    m_feed.serve("/latest.json", R"({"version": "1.0.0", "platforms": {}})");
    auto r = check_for_update(settings());
    ASSERT_TRUE(r) << r.error().message();
    // No update is a success holding a null handle, kept distinct from the error that the broken
    // feed gives below.
    EXPECT_EQ(*r, nullptr);

    m_feed.serve("/latest.json", "{");
    r = check_for_update(settings());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "The update feed is not a JSON object");
}

TEST_F(Updater, InstallsAnOfferedUpdateBesideTheRunningCopyAndSwapsItIn) {
    const std::string archive = release();
    publish(archive);
    auto update = check_for_update(settings());
    ASSERT_TRUE(update && *update) << (update ? "none" : update.error().message());
    const Json meta = (*update)->metadata();
    EXPECT_EQ(meta["currentVersion"], "1.0.0");
    EXPECT_EQ(meta["version"], "1.0.1");
    EXPECT_EQ(meta["body"], "Faster\nand smaller");
    EXPECT_EQ(meta["date"], "2026-05-01T12:00:00Z");
    EXPECT_EQ(meta["rawJson"]["version"], "1.0.1");
    // Null because every folder counts as writable here; the package manager test expects a text
    // in its place.
    EXPECT_TRUE(meta["installNote"].is_null());

    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    // The first callback gets the total size, if known, and the second the length of each chunk.
    // The chunk lengths must add up to the archive's size.
    ASSERT_TRUE((*update)->download(
        {[&](std::optional<std::uint64_t> n) { announced = n; }, [&](std::uint64_t n) { received += n; }}));
    EXPECT_EQ(announced, archive.size());
    EXPECT_EQ(received, archive.size());
    // Verified but not yet installed: nothing has changed.
    EXPECT_EQ(test::list_tree(m_dir / "apps"), m_before);

    const Result<void> installed = (*update)->install();
    ASSERT_TRUE(installed) << installed.error().message();
    // The listing has no orlavinth-1.0.1 level, so the archive's top folder was stripped, and
    // share/ shows that files new in this release arrive too.
    EXPECT_EQ(test::list_tree(install()),
              (Strings{"nolt=new sidecar", "orlavinth=new program", "share/", "share/marker=1.0.1"}));
    // The program must keep its owner execute bit through unpacking, or it could not be started
    // again.
    EXPECT_NE(fs::status(install() / "orlavinth").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(m_relaunch, install() / "orlavinth");
    // Installed once: a second install would swap the replaced copy back in.
    const Result<void> again = (*update)->install();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "The update has not been downloaded yet");
    // The replaced copy waits beside it under a hidden name until the next start.
    ASSERT_EQ(siblings().size(), 2U);
    // Index 0 is the hidden copy, because siblings() sorts the dot first.
    const fs::path replaced = m_dir / "apps" / siblings()[0];
    EXPECT_TRUE(siblings()[0].starts_with(".orlavinth.update-")) << siblings()[0];
    EXPECT_EQ(test::read_bytes(replaced / "orlavinth"), "old program");
    // Takes the path of the program, not of its folder, and clears the replaced copies lying
    // beside that folder.
    remove_replaced_copies(install() / "orlavinth");
    EXPECT_EQ(siblings(), (Strings{"orlavinth"}));
    // The download's own folder is gone with the handle.
    update->reset();
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(Updater, RefusesABadArchiveOrSignatureAndChangesNothing) {
    const MinisignKey stranger;
    const std::string good = release();
    // A case without a signature is signed with the trusted key, so it must be stopped by the
    // archive checks and not by the signature check.
    struct Case {
        const char* what;
        std::string archive;
        std::optional<std::string> signature;
        std::string message;
    };
    // The truncated archive is signed over its shortened bytes, so only reading it can reveal the
    // damage. In the case with no runnable program, an orlavinth entry does exist, but it is a
    // plain file rather than an executable one.
    const Case cases[] = {
        {"signed by another key", good, stranger.sign(good), "The update is signed with a different key"},
        {"signature of other bytes", good, m_key.sign(good + "x"), "The update's signature does not match its content"},
        {"truncated archive, signed as it is", good.substr(0, good.size() / 2), std::nullopt,
         "The update archive is damaged or incomplete"},
        {"an entry reaching outside", release({TarEntry::file("orlavinth-1.0.1/../../evil", "x")}), std::nullopt,
         "Refusing the update: its entry orlavinth-1.0.1/../../evil reaches outside the installation"},
        {"an absolute entry", release({TarEntry::file("/tmp/evil", "x")}), std::nullopt,
         "Refusing the update: its entry /tmp/evil reaches outside the installation"},
        {"a link", release({TarEntry::symlink("orlavinth-1.0.1/lib", "/etc")}), std::nullopt,
         "Refusing the update: its entry orlavinth-1.0.1/lib is not a plain file or folder"},
        {"no runnable program in it",
         test::make_tar(
             {TarEntry::file("orlavinth-1.0.1/readme", "r"), TarEntry::file("orlavinth-1.0.1/orlavinth", "p")},
             test::Compression::gzip),
         std::nullopt, "The update does not contain the program orlavinth"},
        {"not compressed", test::make_tar({TarEntry::file("orlavinth-1.0.1/orlavinth", "p")}, test::Compression::none),
         std::nullopt, "The update archive is not a gzip-compressed tar archive"},
    };
    for (const Case& c : cases) {
        publish(c.archive, c.signature);
        EXPECT_EQ(update_all(), c.message) << c.what;
        EXPECT_EQ(test::list_tree(m_dir / "apps"), m_before) << c.what;
        // A staging folder or a replaced copy left behind in apps would show up here as a second
        // name.
        EXPECT_EQ(siblings(), (Strings{"orlavinth"})) << c.what;
        EXPECT_TRUE(fs::is_empty(m_dir / "tmp")) << c.what;
        // Unpacked directly in apps or tmp, the entry orlavinth-1.0.1/../../evil would land here:
        // the first .. cancels the top folder and the second leaves apps or tmp. One level deeper
        // it would land inside apps or tmp, which the checks above cover.
        EXPECT_FALSE(fs::exists(m_dir / "evil")) << c.what;
        EXPECT_EQ(m_relaunch, std::nullopt) << c.what;
    }

    // An archive the feed names but the server does not have.
    Json feed{{"version", "1.0.1"}};
    // The signature covers unrelated bytes, which does not matter: the 404 ends the download
    // before there is anything to verify. The feed also shows that notes and a date may be left
    // out.
    feed["platforms"]["linux-x86_64"] = Json{{"url", m_feed.url("/missing.tar.gz")}, {"signature", m_key.sign("x")}};
    m_feed.serve("/latest.json", feed.dump());
    EXPECT_EQ(update_all(), "Failed to download the update: HTTP status client error (404 Not Found) for url (" +
                                m_feed.url("/missing.tar.gz") + ")");
    EXPECT_EQ(test::list_tree(m_dir / "apps"), m_before);
    EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
}

TEST_F(Updater, APackageManagersCopyIsOfferedTheVersionButToldToUseThePackageManager) {
    publish(release());
    struct Case {
        const char* what;
        std::set<fs::path> read_only;
        std::optional<fs::path> executable;
    };
    // The folder above counts as well, since the swap puts the new copy in place beside the old
    // one. For the /usr/lib path the writable callback answers true, so the location alone must
    // decide.
    const Case cases[] = {
        {"its folder is read-only", {install()}, std::nullopt},
        {"the folder above is read-only", {install().parent_path()}, std::nullopt},
        {"it lies in the system's folders, writable or not", {}, fs::path("/usr/lib/orlavinth/orlavinth")},
    };
    for (const Case& c : cases) {
        m_read_only = c.read_only;
        UpdaterSettings s = settings();
        if (c.executable) s.executable = *c.executable;
        auto update = check_for_update(std::move(s));
        ASSERT_TRUE(update && *update) << c.what;
        const Json meta = (*update)->metadata();
        EXPECT_EQ(meta["version"], "1.0.1") << c.what;
        EXPECT_EQ(meta["installNote"], k_package_manager_note) << c.what;
        // Both steps are called even though the download is refused: install must give the package
        // manager note too, not complain about a missing download.
        const Result<void> downloaded = (*update)->download({});
        const Result<void> installed = (*update)->install();
        for (const Result<void>* r : {&downloaded, &installed}) {
            ASSERT_FALSE(*r) << c.what;
            EXPECT_EQ(r->error().message(), k_package_manager_note) << c.what;
        }
    }
    // Only the feed was asked: no archive was fetched.
    EXPECT_EQ(m_feed.seen(), (Strings{"/latest.json", "/latest.json", "/latest.json"}));
    EXPECT_EQ(test::list_tree(m_dir / "apps"), m_before);
}

TEST_F(Updater, PlugInHandsOutAHandleAndReportsTheDownloadOnTheCallersChannel) {
    const std::string archive = release();
    publish(archive);
    test::Invoker h;
    h.add_plugin(
        platform::plugins::updater_plugin([this]() -> Result<std::shared_ptr<platform::plugins::AvailableUpdate>> {
            // Converts the handle to the interface the plug-in works with. A null handle stays
            // null, which is how the last check in this test comes to answer null.
            std::shared_ptr<platform::plugins::AvailableUpdate> update = ORL_TRY(check_for_update(settings()));
            return update;
        }));
    const test::Answer offer = h.call("plugin:updater|check");
    ASSERT_TRUE(offer.ok) << offer;
    EXPECT_EQ(offer.value["version"], "1.0.1");
    EXPECT_EQ(offer.value["currentVersion"], "1.0.0");
    // The number stands for the handle in later calls, so the window never holds the update
    // itself.
    const Json rid = offer.value["rid"];
    ASSERT_TRUE(rid.is_number_unsigned()) << offer;

    // A handle belongs to the window that asked; a channel must be an event name.
    EXPECT_FALSE(h.call("plugin:updater|download_and_install", Json{{"rid", rid}, {"onEvent", "ch"}}, "pip").ok);
    EXPECT_EQ(h.call("plugin:updater|download_and_install", Json{{"rid", rid}, {"onEvent", "a b"}}).value,
              "invalid channel \"a b\"");
    // The refused calls before this one must not have downloaded anything, and the handle must
    // survive them, as the successful call below uses the same rid.
    EXPECT_EQ(h.call("plugin:updater|install", Json{{"rid", rid}}).value, "The update has not been downloaded yet");

    const test::Answer done =
        h.call("plugin:updater|download_and_install", Json{{"rid", rid}, {"onEvent", "updater:progress-7"}});
    ASSERT_TRUE(done.ok) << done;
    const auto events = h.events().emitted("updater:progress-7");
    // At least Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3U);
    EXPECT_EQ(events.front().window, "main");
    EXPECT_EQ(events.front().payload, (Json{{"event", "Started"}, {"data", {{"contentLength", archive.size()}}}}));
    EXPECT_EQ(events.back().payload, (Json{{"event", "Finished"}}));
    std::uint64_t received = 0;
    // Skips the first and last events, which are Started and Finished. Those between must all be
    // Progress, with lengths adding up to the archive's size.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].payload["event"], "Progress");
        received += events[i].payload["data"]["chunkLength"].get<std::uint64_t>();
    }
    EXPECT_EQ(received, archive.size());
    EXPECT_EQ(test::read_bytes(install() / "orlavinth"), "new program");

    // The settings still name 1.0.0 as the running version, so a feed offering 1.0.0 has nothing
    // newer.
    m_feed.serve("/latest.json", R"({"version": "1.0.0"})");
    EXPECT_EQ(h.call("plugin:updater|check").value, Json(nullptr));
}

}  // namespace
}  // namespace orlavinth::updates
