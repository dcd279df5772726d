/*
 * Checks that the store gathers changes into delayed saves, replaces its file as a whole, and
 * copes with corrupt or unreadable files. The fixture opens stores on a file in a temporary folder
 * with a delay of 100 ms and a hand-driven timer, so a delayed save runs inside `advance_to` on
 * the test's own thread. Results are read back from disk, not from the store, wherever saving is
 * the point. The last test goes through `open_store` instead, which shares one instance per file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "path_test_support.hpp"
#include "platform/store.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// Time moves only when the test says so; due jobs run on the test's thread, in due order.
class FakeTimer : public Timer {
public:
    // The due time counts from the fake clock. Even a job with no delay waits for the next
    // `advance_to`.
    void after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back({m_now + delay, std::move(fn)});
    }

    // The target is a point in time since the start, not a step, so successive calls pass growing
    // values. The search starts afresh after each job, because a job may schedule another one that
    // is also due by the target. Jobs due at the same moment run in the order they were added, as
    // the comparison is strict.
    void advance_to(std::chrono::milliseconds target) {
        for (;;) {
            std::function<void()> fn;
            {
                const std::lock_guard lock(m_mutex);
                auto next = m_jobs.end();
                for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
                    if (it->due <= target && (next == m_jobs.end() || it->due < next->due)) next = it;
                }
                if (next == m_jobs.end()) break;
                // The clock stops at the job's own due time, so a job that calls `after` counts
                // its delay from there and not from the target.
                m_now = next->due;
                fn = std::move(next->fn);
                m_jobs.erase(next);
            }
            // The job runs with the mutex released: it may call `after`, which locks the same
            // non-recursive mutex. It was moved out and erased beforehand, so a change to the
            // vector cannot disturb it.
            fn();
        }
        const std::lock_guard lock(m_mutex);
        m_now = target;
    }

private:
    struct Job {
        std::chrono::milliseconds due;
        std::function<void()> fn;
    };
    std::mutex m_mutex;
    std::chrono::milliseconds m_now{0};
    std::vector<Job> m_jobs;
};

class StoreTest : public ::testing::Test {
protected:
    // Returns null after recording a failure, so a caller that can go on checks the pointer first.
    std::shared_ptr<Store> open() {
        Result<std::shared_ptr<Store>> store = Store::open(m_file, StoreOptions{100ms, m_timer});
        EXPECT_TRUE(store) << (store ? "" : store.error().message());
        return store ? *store : nullptr;
    }
    Json saved() const { return Json::parse(test::read_text(m_file)); }
    // Directory order is unspecified. That does no harm while the result is compared with a list
    // of one name.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path() / "config")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The order of declaration matters: `m_file` is built from `m_dir`, which must be initialised
    // first.
    TempDir m_dir;
    fs::path m_file = m_dir / "config" / "app_config.json";
    std::shared_ptr<FakeTimer> m_timer = std::make_shared<FakeTimer>();
};

// Each change restarts the delay. The changes come at 0, 30 and 60 ms, so the save is due at 60 +
// 100 = 160 ms and the file must still be absent at 159.
TEST_F(StoreTest, ABurstOfChangesIsSavedOnceAfterTheLastOne) {
    auto store = open();
    store->set("models_folder", "/m");
    m_timer->advance_to(30ms);
    store->set("theme", "dark");
    m_timer->advance_to(60ms);
    store->set("models_folder", "/n");

    m_timer->advance_to(159ms);
    EXPECT_FALSE(fs::exists(m_file)) << "nothing is written while changes keep coming";
    m_timer->advance_to(160ms);
    ASSERT_TRUE(fs::exists(m_file));
    EXPECT_EQ(saved(), (Json{{"models_folder", "/n"}, {"theme", "dark"}}));

    // A save renames a new file into place, which would change the inode. The same inode at 2000
    // ms therefore shows that the timers of the earlier changes wrote nothing more.
    struct stat first {};
    ASSERT_EQ(::stat(m_file.c_str(), &first), 0);
    m_timer->advance_to(2000ms);
    struct stat later {};
    ASSERT_EQ(::stat(m_file.c_str(), &later), 0);
    EXPECT_EQ(later.st_ino, first.st_ino) << "the burst was written once";

    // The result tells whether the key was there. The clock stands at 2000 ms, so the removal is
    // saved at 2100.
    EXPECT_TRUE(store->remove("theme"));
    EXPECT_FALSE(store->remove("theme"));
    m_timer->advance_to(2100ms);
    EXPECT_EQ(saved(), (Json{{"models_folder", "/n"}}));
}

TEST_F(StoreTest, SavesWholeFilesOnlyAndLeavesNothingBeside) {
    auto store = open();
    store->set("a", Json{{"nested", {1, 2, 3}}});
    store->set("text", "quote \" and ünïcode");
    ASSERT_TRUE(store->save());
    EXPECT_EQ(saved(), (Json{{"a", {{"nested", {1, 2, 3}}}}, {"text", "quote \" and ünïcode"}}));
    EXPECT_EQ(folder_names(), std::vector<std::string>{"app_config.json"});
    struct stat st {};
    ASSERT_EQ(::stat(m_file.c_str(), &st), 0);
    // The mask drops the file type bits; the settings are readable and writable by the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A failed write leaves the previous file as it was.
    const std::string before = test::read_text(m_file);
    fs::remove(m_file);
    fs::create_directory(m_file);  // now nothing can be renamed over it
    store->set("b", 2);
    Result<void> failed = store->save();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("app_config.json"), std::string::npos) << failed.error().message();
    // The one name left is the directory created above, standing where the file was.
    EXPECT_EQ(folder_names(), std::vector<std::string>{"app_config.json"}) << "no temporary file is left";
}

TEST_F(StoreTest, ChangesSurviveIntoTheNextInstance) {
    {
        // The clock does not move in this scope, so the file read by the next instance can come
        // only from the destructor.
        auto store = open();
        store->set("models_folder", "/m");
        store->set("z", 1);
        store->set("a", 2);
        // Destroyed before the delay ran out: it saves on the way out.
    }
    auto again = open();
    EXPECT_EQ(again->get("models_folder"), Json("/m"));
    // "z" before "a" tells insertion order from sorted order.
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"models_folder", "z", "a"})) << "insertion order is kept";
    EXPECT_FALSE(again->get("missing").has_value());
    m_timer->advance_to(1000ms);  // the first instance's pending save finds it gone and does nothing
    EXPECT_EQ(saved(), (Json{{"models_folder", "/m"}, {"z", 1}, {"a", 2}}));
}

TEST_F(StoreTest, ACorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* content;
        bool moved;
    };
    const Case cases[] = {
        {"{\"models_folder\": \"/m\"", true},  // cut short
        {"[1, 2]", true},                      // not an object
        {"\"text\"", true},
        {"\xff\xfe{}", true},
        {"", false},  // blank: simply empty
        {" \n", false},
    };
    for (const Case& c : cases) {
        // Starting from an empty folder keeps a copy moved aside by one case out of the next.
        fs::remove_all(m_dir.path() / "config");
        fs::create_directory(m_dir.path() / "config");
        test::write_text(m_file, c.content);

        auto store = open();
        ASSERT_NE(store, nullptr) << c.content;
        EXPECT_EQ(store->size(), 0u) << c.content;
        EXPECT_EQ(store->moved_aside().has_value(), c.moved) << c.content;
        if (!c.moved) continue;
        EXPECT_FALSE(fs::exists(m_file)) << c.content;
        const fs::path aside = *store->moved_aside();
        EXPECT_EQ(aside.parent_path(), m_file.parent_path());
        // `rfind` with position 0 looks at the start alone, so this is a prefix test; the rest of
        // the name is left open.
        EXPECT_EQ(aside.filename().string().rfind("app_config.json.corrupt-", 0), 0u) << aside;
        EXPECT_EQ(test::read_text(aside), c.content);

        // Moving the bad file away frees the path, so the new store can save there without
        // touching the copy.
        store->set("fresh", true);
        ASSERT_TRUE(store->save());
        EXPECT_EQ(saved(), (Json{{"fresh", true}}));
        EXPECT_EQ(test::read_text(aside), c.content) << "the corrupt copy is kept";
    }
}

TEST_F(StoreTest, TwoCorruptFilesInARowAreBothKept) {
    fs::create_directory(m_dir.path() / "config");
    test::write_text(m_file, "{first");
    // `Store::open` makes a separate instance per call, so two stores can exist for one path. The
    // names of the copies must differ even when the files are moved within the same moment, or the
    // second would replace the first.
    const auto first = open();
    test::write_text(m_file, "{second");
    const auto second = open();
    ASSERT_TRUE(first->moved_aside() && second->moved_aside());
    EXPECT_NE(*first->moved_aside(), *second->moved_aside());
    EXPECT_EQ(test::read_text(*first->moved_aside()), "{first");
    EXPECT_EQ(test::read_text(*second->moved_aside()), "{second");
}

// A directory at the path makes reading fail, which is not the same as bad content. The store must
// report it and not move it aside, as what is there may be intact.
TEST_F(StoreTest, AnUnreadableFileIsAnErrorAndIsNotTouched) {
    fs::create_directories(m_file / "inside");
    Result<std::shared_ptr<Store>> store = Store::open(m_file, StoreOptions{100ms, m_timer});
    ASSERT_FALSE(store);
    EXPECT_NE(store.error().message().find("app_config.json"), std::string::npos) << store.error().message();
    EXPECT_TRUE(fs::exists(m_file / "inside"));
}

// The four threads write 200 distinct keys each, so a lost update shows as a total below 800.
// Joining them before `save` makes the count exact.
TEST_F(StoreTest, ConcurrentChangesAreAllKept) {
    auto store = open();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) store->set("k" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (auto& w : writers) w.join();
    ASSERT_TRUE(store->save());
    EXPECT_EQ(saved().size(), 800u);
}

TEST(OpenStore, SharesOneInstancePerFileWhileHeld) {
    TempDir dir;
    std::shared_ptr<Store> a = open_store(dir / "app_config.json").value();
    // The extra "." spells the same path differently, so instances have to be matched by
    // normalised path and not by text.
    std::shared_ptr<Store> same = open_store(dir.path() / "." / "app_config.json").value();
    const std::shared_ptr<Store> other = open_store(dir / "other.json").value();
    EXPECT_EQ(a, same);
    EXPECT_NE(a, other);

    a->set("models_folder", "/m");
    EXPECT_EQ(same->get("models_folder"), Json("/m")) << "a change is seen at once, before any save";

    // Both handles must go before the file is read. The save has finished by the time the second
    // `reset` returns, so no waiting is needed.
    a.reset();
    same.reset();  // the last holder saves
    EXPECT_EQ(Json::parse(test::read_text(dir / "app_config.json")), (Json{{"models_folder", "/m"}}));
}

}  // namespace
}  // namespace orlavinth::platform
