/*
 * Builds small tar archives in memory, writes them to a temporary folder and unpacks them, then
 * compares the resulting tree, the error text and the surroundings of the destination with what is
 * expected. The fixture keeps archive and destination side by side, so that a stray file shows up
 * in the parent listing. Tests that loop over cases on the shared destination empty it before each
 * run, because unpacking leaves unrelated files alone. The rules for entry paths and link targets
 * are also checked directly, without an archive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_builder.hpp"
#include "base/staged_folder.hpp"
#include "downloads/archive_entry_path.hpp"
#include "downloads/tar_bz2.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::downloads {
namespace {

namespace fs = std::filesystem;
using test::TarEntry;
using Strings = std::vector<std::string>;

// The working folder sits one level below the temporary folder, which leaves room to notice an
// entry that climbs two levels out of the destination.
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
        // Directory iteration has no fixed order, so the names are sorted to be comparable with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Creates the working folder too, as the parent of the destination. The archive can be written
    // only once that folder exists.
    void SetUp() override { fs::create_directories(dest()); }

    test::TempDir m_dir_owner;
    // Must stay below m_dir_owner: members are initialized in the order of declaration, and this
    // path is taken from the owner.
    fs::path m_dir = m_dir_owner.path() / "work";
};

TEST_F(Unpack, DropsTheTopFolderAndWritesPlainFiles) {
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        Strings expected;
    };
    // 150 characters do not fit the 100-byte name field of a tar header, so the name has to travel
    // in an extra record that the reader must apply to the entry after it.
    const std::string long_name(150, 'n');
    // In the expected lists a folder ends with a slash and a file is written as path=content. The
    // first path component is the one dropped, whatever it is: with ./model-x/tokens.txt that is
    // the dot, so model-x stays. An entry with a single component has nothing left after the drop
    // and is skipped.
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
        // The error is read only when the result failed, since a successful result has none to
        // give.
        EXPECT_TRUE(r.ok()) << c.what << ": " << (r ? "" : r.error().chain());
        EXPECT_EQ(test::list_tree(dest()), c.expected) << c.what;
    }
}

// Unpacking merges into an existing folder: a file the archive names is replaced, and one it does
// not name keeps its content.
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
    // Each row is a different way out of the destination. The first, without its top component, is
    // ../../evil.txt, which from work/dest would land in the temporary folder itself. The drive
    // prefix is refused even as a middle component. The symbolic link sits in sub, so two steps up
    // from there leave the destination by one level, while the hard link's target is counted from
    // the root of the archive.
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
        // An ordinary entry comes first, so the refusal has to come in the middle of a running
        // unpack and not only for the first entry.
        const Result<void> r = unpack(test::make_tar({TarEntry::file("m/first.txt", "1"), c.entry}));
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error().message().find("Refusing archive entry"), std::string::npos) << c.what;
        EXPECT_EQ(outside(), (Strings{"dest", "model.tar.bz2"})) << c.what << ": nothing beside the destination";
        // The listing above covers the working folder only; this looks one level higher, where the
        // first row would have written.
        EXPECT_FALSE(fs::exists(m_dir_owner.path() / "evil.txt")) << c.what;
    }
}

TEST_F(Unpack, FailuresInBothWordings) {
    // Noise spans several bzip2 blocks, so that the blocks before a cut still decode.
    const std::string noise = test::noise(3'000'000);
    // The small file fills one 512-byte header and 4096 bytes of padded data, so it lies whole in
    // the first bzip2 block. A cut in the middle of the archive therefore falls into the data of
    // b.bin, after a.txt is complete.
    const std::string good =
        test::make_tar({TarEntry::file("m/a.txt", std::string(4000, 'a')), TarEntry::file("m/b.bin", noise)});
    struct Case {
        const char* what;
        std::string bytes;
        std::string prefixed;
        Strings written;
    };
    // The last row starts with a bzip2 signature but has no valid block behind it, so checking the
    // first bytes alone would not reject it. Gzip and plain tar are refused as well, although they
    // hold a well-formed tar.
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
        // The wording changes only the message, so every broken archive is unpacked once with each
        // and has to fail both times.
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
            // Looks for the complete files one by one instead of comparing the whole tree, because
            // a partial b.bin may or may not be there.
            for (const std::string& expected : c.written) {
                EXPECT_NE(std::find(tree.begin(), tree.end(), expected), tree.end()) << c.what;
            }
            // When not even the first entry can be read, the destination has to stay empty.
            if (c.written.empty()) {
                EXPECT_TRUE(tree.empty()) << c.what;
            }
        }
    }

    // A missing archive fails on opening, before any entry is read, and so has a message of its
    // own that names the archive.
    const Result<void> missing = unpack_tar_bz2(m_dir / "absent.tar.bz2", dest(), UnpackWording::prefixed);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Failed to open temp file " + (m_dir / "absent.tar.bz2").string());
}

// A tar without its closing zero blocks, so that a reader that went on into a next stream would read entries there.
std::string tar_without_end(const std::vector<TarEntry>& entries) {
    std::string tar = test::make_tar(entries, test::Compression::none);
    // The last non-zero byte marks the end of the real content, and the length is rounded up to
    // whole 512-byte blocks. For one file holding a, that byte is at index 512, which gives (512 /
    // 512 + 1) * 512 = 1024: header and data block. The last entry must not end in blocks of
    // zeros, since they would be cut off as well.
    const std::size_t last = tar.find_last_not_of('\0');
    tar.resize((last / 512 + 1) * 512);
    return tar;
}

TEST_F(Unpack, StopsAfterTheFirstBzip2Stream) {
    const std::vector<TarEntry> first = {TarEntry::file("m/a.txt", "a")};
    const std::vector<TarEntry> second = {TarEntry::file("m/b.txt", "b")};
    struct Case {
        const char* what;
        std::string bytes;
    };
    // In the first row the closing blocks of the first tar would already stop a tar reader. The
    // second row takes them away, so only the end of the bzip2 stream can stop it. The third shows
    // that bytes after the stream are ignored and not treated as damage.
    const Case cases[] = {
        {"a whole second archive follows", test::make_tar(first) + test::make_tar(second)},
        {"the first stream ends without the closing blocks",
         test::bzip2_stream(tar_without_end(first)) +
             test::bzip2_stream(test::make_tar(second, test::Compression::none))},
        {"anything at all follows", test::make_tar(first) + "not bzip2 at all"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dest());
        fs::create_directories(dest());
        const Result<void> r = unpack(c.bytes);
        EXPECT_TRUE(r.ok()) << c.what << ": " << (r ? "" : r.error().chain());
        // The tree must hold a.txt alone; a b.txt here would mean that the second stream had been
        // read.
        EXPECT_EQ(test::list_tree(dest()), Strings{"a.txt=a"}) << c.what;
    }
}

std::uintmax_t bytes_below(const fs::path& folder) {
    std::uintmax_t total = 0;
    // Walks all levels and counts regular files only, since folders have no content size of their
    // own to add.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
}

// Zeros compress to almost nothing: a tiny archive can ask for any amount of disk.
TEST_F(Unpack, RefusesAnArchiveThatWritesTooMuch) {
    const std::string zeros(100'000, '\0');
    const std::string bomb = test::make_tar(
        {TarEntry::file("m/a.bin", zeros), TarEntry::file("m/b.bin", zeros), TarEntry::file("m/c.bin", zeros)});
    // Makes sure that the archive really is tiny. Its 300'000 unpacked bytes come from under 2000
    // packed ones, so a limit based on the size of the archive would not notice it.
    ASSERT_LT(bomb.size(), 2000U);
    struct Case {
        const char* what;
        UnpackLimits limits;
        std::string message;
        std::string file = {};  // the file named at the end of the message, in the staging folder
    };
    const auto free_space = [](std::uint64_t bytes) {
        return [bytes](const fs::path&) -> Result<std::uint64_t> { return bytes; };
    };
    // Each entry has 100'000 bytes. A cap of 150'000 is passed by the second entry, one of 50'000
    // by the first. With 150'000 bytes free, a.bin fits and leaves 50'000, too little for b.bin.
    // With 60'000 of them in reserve only 90'000 remain, so a.bin is already refused.
    const Case cases[] = {
        {"over the total cap",
         {.max_total_bytes = 150'000, .free_space_reserve = 0, .free_space = free_space(1'000'000'000)},
         "Refusing the archive: it unpacks to more than 150000 bytes"},
        {"one entry over the cap",
         {.max_total_bytes = 50'000, .free_space_reserve = 0, .free_space = free_space(1'000'000'000)},
         "Refusing the archive: it unpacks to more than 50000 bytes"},
        {"not enough free space",
         {.max_total_bytes = 1'000'000, .free_space_reserve = 0, .free_space = free_space(150'000)},
         "Not enough free disk space to unpack the archive: ",
         "b.bin"},
        {"the free space kept in reserve counts",
         {.max_total_bytes = 1'000'000, .free_space_reserve = 60'000, .free_space = free_space(150'000)},
         "Not enough free disk space to unpack the archive: ",
         "a.bin"},
    };
    for (const Case& c : cases) {
        for (const UnpackWording wording : {UnpackWording::plain, UnpackWording::prefixed}) {
            // Unpacked as the installers do, into a staging folder that goes when the unpacking fails.
            const fs::path target = m_dir / "model";
            {
                Result<StagedFolder> staged = StagedFolder::create(target);
                ASSERT_TRUE(staged.ok());
                test::write_bytes(archive_file(), bomb);
                const Result<void> r = unpack_tar_bz2(archive_file(), staged->path(), wording, c.limits);
                ASSERT_FALSE(r.ok()) << c.what;
                // Free space less the reserve and less what is already written: 150'000 - 60'000 =
                // 90'000 before a.bin, and 150'000 - 100'000 = 50'000 before b.bin.
                const std::string available = c.file == "a.bin" ? "90000" : "50000";
                const std::string message = c.file.empty() ? c.message
                                                           : c.message + (staged->path() / c.file).string() +
                                                                 " needs 100000 bytes, " + available + " are available";
                EXPECT_EQ(r.error().message(), message) << c.what;
                // The cap holds for the bytes on disk as well, measured while the staging folder
                // still exists, so a limit noticed only after the writing would fail here.
                EXPECT_LE(bytes_below(staged->path()), c.limits.max_total_bytes) << c.what;
            }
            EXPECT_EQ(outside(), (Strings{"dest", "model.tar.bz2"})) << c.what << ": the staging folder is gone";
        }
    }
    // The same archive within generous limits unpacks.
    const UnpackLimits enough{.max_total_bytes = 300'000, .free_space_reserve = 0, .free_space = free_space(300'000)};
    test::write_bytes(archive_file(), bomb);
    const Result<void> r = unpack_tar_bz2(archive_file(), dest(), UnpackWording::plain, enough);
    EXPECT_TRUE(r.ok()) << (r ? "" : r.error().chain());
    EXPECT_EQ(bytes_below(dest()), 300'000U);
}

TEST_F(Unpack, NamesTheFileThatCannotBeCreated) {
    // A file where the archive wants a folder.
    test::write_bytes(dest() / "sub", "in the way");
    // The regular file sub cannot serve as a folder, so the failure comes before a.txt is opened,
    // and the message names the parent folder and not the file.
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
    // Repeated slashes and inner dots vanish, but a leading dot counts as the top component. A
    // parent step is unsafe even where it would stay inside, as in m/a/.., and so is a leading
    // backslash or a drive letter in the component that would be dropped. The relative path is
    // empty unless the entry is inside.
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

    // The link lands at sub/link, and a symbolic target is followed from its folder, sub. One step
    // up reaches the destination itself and is allowed, two leave it. In x/../../../up the first
    // step up only undoes x and the third goes outside. A hard link names another entry from the
    // archive root, top folder included, so m/other stays inside.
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
