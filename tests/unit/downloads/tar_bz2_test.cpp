#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.hpp"
#include "downloads/archive_entry_path.hpp"
#include "downloads/tar_bz2.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;
using test::TarEntry;
using Strings = std::vector<std::string>;

class Unpack : public ::testing::Test {
protected:
    // The archive is written beside the destination, so "outside" can be checked by listing the parent.
    Result<void> unpack(const std::string& bytes, UnpackWording wording = UnpackWording::plain) {
        test::write_bytes(archive_file(), bytes);
        return unpack_tar_bz2(archive_file(), dest(), wording);
    }
    fs::path archive_file() const { return m_dir / "model.tar.bz2"; }
    fs::path dest() const { return m_dir / "dest"; }
    Strings outside() const {
        Strings names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void SetUp() override { fs::create_directories(dest()); }

    test::TempDir m_dir_owner;
    fs::path m_dir = m_dir_owner.path() / "work";
};

TEST_F(Unpack, DropsTheTopFolderAndWritesPlainFiles) {
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        Strings expected;
    };
    const std::string long_name(150, 'n');
    const Case cases[] = {
        {"top folder dropped, missing folders made on the way",
         {TarEntry::directory("model-x/"), TarEntry::file("model-x/tokens.txt", "tok"),
          TarEntry::file("model-x/sub/a.onnx", "onnx"), TarEntry::file("model-x/deep/f.bin", "f")},
         {"deep/", "deep/f.bin=f", "sub/", "sub/a.onnx=onnx", "tokens.txt=tok"}},
        {"a leading ./ is the dropped component",
         {TarEntry::file("./model-x/tokens.txt", "t")},
         {"model-x/", "model-x/tokens.txt=t"}},
        {"entries at the top level are skipped",
         {TarEntry::file("stray.txt", "s"), TarEntry::file("model-x/keep.txt", "k")},
         {"keep.txt=k"}},
        {"links inside become empty files",
         {TarEntry::file("model-x/a.txt", "a"), TarEntry::symlink("model-x/link", "a.txt"),
          TarEntry::hardlink("model-x/hard", "model-x/a.txt")},
         {"a.txt=a", "hard=", "link="}},
        {"backslashes separate too", {TarEntry::file("model-x\\win\\w.txt", "w")}, {"win/", "win/w.txt=w"}},
        {"long names are applied", {TarEntry::file("model-x/" + long_name, "L")}, {long_name + "=L"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dest());
        fs::create_directories(dest());
        const Result<void> r = unpack(test::make_tar(c.entries));
        EXPECT_TRUE(r.ok()) << c.what << ": " << (r ? "" : r.error().chain());
        EXPECT_EQ(test::list_tree(dest()), c.expected) << c.what;
    }
}

TEST_F(Unpack, OverwritesNamedFilesAndLeavesOthers) {
    test::write_bytes(dest() / "tokens.txt", "old");
    test::write_bytes(dest() / "mine.txt", "user");
    ASSERT_TRUE(unpack(test::make_tar({TarEntry::file("m/tokens.txt", "new")})).ok());
    EXPECT_EQ(test::list_tree(dest()), (Strings{"mine.txt=user", "tokens.txt=new"}));
}

TEST_F(Unpack, RefusesEntriesThatReachOutside) {
    struct Case {
        const char* what;
        TarEntry entry;
    };
    const Case cases[] = {
        {"parent components", TarEntry::file("a/../../evil.txt", "x")},
        {"parent as the top component", TarEntry::file("../evil.txt", "x")},
        {"absolute path", TarEntry::file("/tmp/evil.txt", "x")},
        {"drive prefix", TarEntry::file("m/C:/evil.txt", "x")},
        {"symbolic link to an absolute path", TarEntry::symlink("m/link", "/etc/passwd")},
        {"symbolic link climbing out", TarEntry::symlink("m/sub/link", "../../evil")},
        {"hard link climbing out", TarEntry::hardlink("m/hard", "m/../../evil")},
    };
    for (const Case& c : cases) {
        fs::remove_all(dest());
        fs::create_directories(dest());
        const Result<void> r = unpack(test::make_tar({TarEntry::file("m/first.txt", "1"), c.entry}));
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().message().find("Refusing archive entry"), std::string::npos) << c.what;
        EXPECT_EQ(outside(), (Strings{"dest", "model.tar.bz2"})) << c.what << ": nothing beside the destination";
        EXPECT_FALSE(fs::exists(m_dir_owner.path() / "evil.txt")) << c.what;
    }
}

TEST_F(Unpack, FailuresInBothWordings) {
    // Noise spans several bzip2 blocks, so that the blocks before a cut still decode.
    const std::string noise = test::noise(3'000'000);
    const std::string good =
        test::make_tar({TarEntry::file("m/a.txt", std::string(4000, 'a')), TarEntry::file("m/b.bin", noise)});
    struct Case {
        const char* what;
        std::string bytes;
        std::string prefixed;
        Strings written;
    };
    const Case cases[] = {
        // The cut lies in the second file's data: copying it is what fails.
        {"cut short",
         good.substr(0, good.size() / 2),
         "Failed to write file " + (dest() / "b.bin").string(),
         {"a.txt=" + std::string(4000, 'a')}},
        {"gzip",
         test::make_tar({TarEntry::file("m/a.txt", "a")}, test::Compression::gzip),
         "Failed to read tar entry",
         {}},
        {"not compressed",
         test::make_tar({TarEntry::file("m/a.txt", "a")}, test::Compression::none),
         "Failed to read tar entry",
         {}},
        {"not an archive", "BZh9 but nothing more", "Failed to read tar entry", {}},
    };
    for (const Case& c : cases) {
        for (const UnpackWording wording : {UnpackWording::plain, UnpackWording::prefixed}) {
            fs::remove_all(dest());
            fs::create_directories(dest());
            const Result<void> r = unpack(c.bytes, wording);
            ASSERT_FALSE(r.ok()) << c.what;
            if (wording == UnpackWording::prefixed) {
                EXPECT_EQ(r.error().message(), c.prefixed) << c.what;
            } else {
                EXPECT_NE(r.error().message(), c.prefixed) << c.what << ": the plain wording is the cause's text";
                EXPECT_FALSE(r.error().message().empty()) << c.what;
            }
            // Partial files of a cut-short entry may stand; what came before it is complete.
            const Strings tree = test::list_tree(dest());
            for (const std::string& expected : c.written) {
                EXPECT_NE(std::find(tree.begin(), tree.end(), expected), tree.end()) << c.what;
            }
            if (c.written.empty()) {
                EXPECT_TRUE(tree.empty()) << c.what;
            }
        }
    }

    const Result<void> missing = unpack_tar_bz2(m_dir / "absent.tar.bz2", dest(), UnpackWording::prefixed);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Failed to open temp file " + (m_dir / "absent.tar.bz2").string());
}

TEST_F(Unpack, NamesTheFileThatCannotBeCreated) {
    // A file where the archive wants a folder.
    test::write_bytes(dest() / "sub", "in the way");
    const Result<void> r = unpack(test::make_tar({TarEntry::file("m/sub/a.txt", "a")}), UnpackWording::prefixed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Failed to create parent dir " + (dest() / "sub").string());
}

TEST(ArchiveEntryPath, ComponentsAndLinks) {
    struct Case {
        const char* path;
        EntryPlacement placement;
        const char* relative;
    };
    const Case cases[] = {
        {"m/a/b.txt", EntryPlacement::inside, "a/b.txt"},
        {"m//a///b.txt/", EntryPlacement::inside, "a/b.txt"},
        {"m/./a/./b", EntryPlacement::inside, "a/b"},
        {"./m/a", EntryPlacement::inside, "m/a"},
        {"m", EntryPlacement::top_level, ""},
        {"m/", EntryPlacement::top_level, ""},
        {"", EntryPlacement::top_level, ""},
        {"m/a/..", EntryPlacement::unsafe, ""},
        {"\\m\\a", EntryPlacement::unsafe, ""},
        {"c:/m/a", EntryPlacement::unsafe, ""},
    };
    for (const Case& c : cases) {
        const PlacedEntry placed = place_archive_entry(c.path);
        EXPECT_EQ(placed.placement, c.placement) << c.path;
        EXPECT_EQ(placed.relative.string(), c.relative) << c.path;
    }

    const PlacedEntry link = place_archive_entry("m/sub/link");
    EXPECT_FALSE(link_escapes(link, "../top.txt", ArchiveLinkKind::symbolic));
    EXPECT_FALSE(link_escapes(link, "./x/../y", ArchiveLinkKind::symbolic));
    EXPECT_TRUE(link_escapes(link, "../../up", ArchiveLinkKind::symbolic));
    EXPECT_TRUE(link_escapes(link, "x/../../../up", ArchiveLinkKind::symbolic));
    EXPECT_FALSE(link_escapes(link, "m/other", ArchiveLinkKind::hard));
    EXPECT_TRUE(link_escapes(link, "/etc/passwd", ArchiveLinkKind::hard));
}

}  // namespace
}  // namespace orlavinth::downloads
