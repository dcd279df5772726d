/*
 * Runs the file-system commands on real files in a temporary directory and compares both the
 * answers and what is left on disk. The fixture maps the home, config, data and cache folders
 * below that directory, and a test can put a narrower scope in place of the default permission
 * check. A path in a call is resolved against its base directory, checked against the scope, and
 * only then used. Commands that open a file for later use answer with a resource id, which the
 * same window passes to further calls until the resource is closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/permissions.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/plugins/resource_table.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace fs = std::filesystem;
using platform::plugins::FsContext;

// Makes the parent folders first, so a test can write below `home` without preparing it. The
// temporary stream closes at the end of the statement, so the content is complete before the next
// command reads it.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
    std::error_code ec;
    std::string out(static_cast<std::size_t>(fs::file_size(path, ec)), '\0');
    if (ec) return "(missing)";
    // Reads by byte count and without translation, so zero bytes in the content are kept.
    std::ifstream(path, std::ios::binary).read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

// Only builds paths and creates no folders, so a test that writes to one of these places has to
// make it first. Two pairs share a folder: local data with data, and the log with the config.
platform::ScopeDirs dirs_under(const fs::path& root) {
    platform::ScopeDirs d;
    d.home = root / "home";
    d.config = root / "config";
    d.data = root / "data";
    d.app_config = d.config / "com.orlavinth.app";
    d.app_data = d.data / "com.orlavinth.app";
    d.app_local_data = d.app_data;
    d.app_cache = root / "cache" / "com.orlavinth.app";
    d.app_log = d.app_config;
    return d;
}

class FsPluginTest : public ::testing::Test {
protected:
    // The capability's own scope ("**" and the rest) unless a test narrows it.
    FsContext context(const platform::Scope* scope = nullptr) {
        // Without a scope, `allowed` keeps the default of `FsContext`. With one, the lambda holds
        // just the pointer, so the scope object must live longer than the invoker that uses this
        // context.
        FsContext c;
        // Captures a copy of the root path, so the function does not depend on the fixture object.
        c.dirs = [root = m_dir.path()] { return dirs_under(root); };
        if (scope != nullptr)
            c.allowed = [scope](std::string_view, const fs::path& path, const platform::ScopeDirs& d) {
                return platform::scope_allows_path(*scope, path, d);
            };
        return c;
    }
    fs::path home() const { return m_dir.path() / "home"; }
    std::string in_home(const std::string& name) const { return (home() / name).string(); }

    // Must come before `m_fs`, whose initialiser calls `context`, and that reads this directory.
    // It is also destroyed last, after the plug-in has let go of its files.
    TempDir m_dir;
    // The resources module is added because the command that closes a file handle belongs to it
    // and not to the file-system plug-in.
    Invoker m_fs{{.plugins = {platform::plugins::fs_plugin(context()), platform::plugins::resources_module()}}};
};

TEST_F(FsPluginTest, RefusesMalformedArgumentsWithTheKeyAndCommand) {
    write_text(home() / "a.txt", "a");
    const std::string file = in_home("a.txt");
    struct Case {
        const char* command;
        Json args;
        std::string error;
    };
    // The first rows have a missing or wrongly typed argument, and the error names both the key
    // and the command. The later rows are well formed but refused for what they say: an unknown
    // resource, a relative path without a base, a path with `..`, an unknown base directory, or a
    // file URL with a host. `..` is refused even where the path would lead back to `a.txt` itself.
    const Case cases[] = {
        {"read_text_file", Json::object(),
         "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"read_text_file",
         {{"path", 5}},
         "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string"},
        {"read_file",
         {{"path", file}, {"options", {{"baseDir", "home"}}}},
         "invalid args `options` for command `read_file`: invalid type: string \"home\", expected u16"},
        {"write_text_file",
         {{"path", file}, {"data", 5}},
         "invalid args `data` for command `write_text_file`: invalid type: integer `5`, expected a string"},
        {"write_file",
         {{"path", file}, {"data", "not base64!"}},
         "invalid args `data` for command `write_file`: invalid base64 data"},
        {"write_file",
         {{"path", file}, {"data", {1, 300}}},
         "invalid args `data` for command `write_file`: invalid value: integer `300`, expected u8"},
        {"mkdir",
         {{"path", in_home("d")}, {"options", {{"recursive", "yes"}}}},
         "invalid args `options` for command `mkdir`: invalid type: string \"yes\", expected a boolean"},
        {"rename",
         {{"oldPath", file}},
         "invalid args `newPath` for command `rename`: command rename missing required key newPath"},
        {"truncate",
         {{"path", file}, {"len", -1}},
         "invalid args `len` for command `truncate`: invalid value: integer `-1`, expected u64"},
        {"write",
         {{"rid", "1"}, {"data", ""}},
         "invalid args `rid` for command `write`: invalid type: string \"1\", expected u32"},
        {"read_text_file_lines_next", {{"rid", 4242}}, "resource id 4242 is invalid"},
        {"read_file", {{"path", "a.txt"}}, "path must be absolute or have a base directory: a.txt"},
        {"read_file", {{"path", ""}}, "path must not be empty"},
        {"read_file",
         {{"path", "x/../../etc/passwd"}, {"options", {{"baseDir", 21}}}},
         "cannot traverse directory, rewrite the path without the use of `../`: x/../../etc/passwd"},
        {"read_file",
         {{"path", file + "/../a.txt"}},
         "cannot traverse directory, rewrite the path without the use of `../`: " + file + "/../a.txt"},
        {"read_file", {{"path", "a.txt"}, {"options", {{"baseDir", 99}}}}, "base directory 99 is not available"},
        {"read_file",
         {{"path", "file://example.com/etc/passwd"}},
         "invalid file URL file://example.com/etc/passwd: a file URL must name a local absolute path"},
    };
    for (const Case& c : cases) {
        const Answer a = m_fs.call(std::string("plugin:fs|") + c.command, c.args);
        EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
        // The full text is compared, so the wording of these errors is part of what callers can
        // rely on.
        EXPECT_EQ(a.value, Json(c.error)) << c.command << " " << c.args.dump();
    }
    EXPECT_EQ(read_text(home() / "a.txt"), "a") << "no refused call touched the file";

    // Sent with `start` because the body is raw bytes and not JSON. The error names `options`,
    // although `path` is missing just as much.
    auto answer = m_fs.start("plugin:fs|read_file", platform::Payload(std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(Invoker::wait(answer).value,
              Json("invalid args `options` for command `read_file`: command read_file expected a value for key "
                   "options but the IPC call used a bytes payload"));
    // `watch` is not offered by the plug-in, so the call ends in the general error for unknown
    // commands.
    EXPECT_EQ(m_fs.call("plugin:fs|watch", {{"path", file}}).value, Json("Command plugin:fs|watch not found"));
}

TEST_F(FsPluginTest, AppliesTheScopeToEveryPathAfterResolvingIt) {
    // The real scope is "**"; a narrower one shows that every path argument goes through it.
    const platform::Scope home_only{platform::PatternKind::path, {{"$HOME/**", false}}, {}};
    // A second invoker with its own narrow context, working on the same directory as the fixture.
    // `home_only` is declared before it and so outlives it.
    Invoker narrow{{.plugins = {platform::plugins::fs_plugin(context(&home_only))}}};
    write_text(home() / ".hidden", "dot");
    write_text(m_dir.path() / "outside.txt", "secret");
    // The link itself lies inside `home`, so a check on the text of the path would let it through.
    // Only resolving the link shows that it leads outside.
    fs::create_symlink(m_dir.path() / "outside.txt", home() / "link.txt");
    const std::string outside = (m_dir.path() / "outside.txt").string();

    // The same file is named in three ways, by absolute path, by a name relative to base directory
    // 21, and by file URL, and all of them must pass the scope.
    EXPECT_EQ(narrow.call("plugin:fs|read_text_file", {{"path", in_home(".hidden")}}).value, Json("dot"));
    EXPECT_EQ(narrow.call("plugin:fs|read_text_file", {{"path", ".hidden"}, {"options", {{"baseDir", 21}}}}).value,
              Json("dot"));
    EXPECT_EQ(narrow.call("plugin:fs|read_text_file", {{"path", "file://" + in_home(".hidden")}}).value, Json("dot"));

    struct Case {
        const char* command;
        Json args;
    };
    // Copy is tried with the outside path at either end, since checking just one of its two paths
    // would leave the other open. Base directory 14 lies below `data`, not `home`. `exists` is
    // refused too, and does not answer true or false, so it tells nothing about files outside the
    // scope.
    const Case refused[] = {
        {"read_text_file", {{"path", outside}}},
        {"read_text_file", {{"path", in_home("link.txt")}}},  // a link inside that points outside
        {"read_text_file", {{"path", "outside.txt"}, {"options", {{"baseDir", 14}}}}},
        {"write_text_file", {{"path", outside}, {"data", "x"}}},
        {"copy_file", {{"fromPath", outside}, {"toPath", in_home("copy.txt")}}},
        {"copy_file", {{"fromPath", in_home(".hidden")}, {"toPath", outside}}},
        {"rename", {{"oldPath", in_home(".hidden")}, {"newPath", outside}}},
        {"remove", {{"path", outside}}},
        {"exists", {{"path", outside}}},
    };
    for (const Case& c : refused) {
        const Answer a = narrow.call(std::string("plugin:fs|") + c.command, c.args);
        EXPECT_FALSE(a.ok) << c.command << " " << c.args.dump();
        // Checks the reason as well as the failure, since a missing file would also make some of
        // these calls fail.
        EXPECT_TRUE(a.value.get<std::string>().starts_with("forbidden path: ")) << a;
    }
    // The refusals must come before any effect: the outside file is unchanged and still there, the
    // source of the rename has not moved, and no copy was made.
    EXPECT_EQ(read_text(m_dir.path() / "outside.txt"), "secret");
    EXPECT_TRUE(fs::exists(home() / ".hidden"));
    EXPECT_FALSE(fs::exists(home() / "copy.txt"));
}

TEST_F(FsPluginTest, WritesAndReadsWholeFiles) {
    const std::string file = in_home("notes/today.txt");
    fs::create_directories(home() / "notes");
    EXPECT_TRUE(m_fs.call("plugin:fs|write_text_file", {{"path", file}, {"data", "héllo\n"}}).ok);
    EXPECT_EQ(read_text(file), "héllo\n");
    EXPECT_EQ(m_fs.call("plugin:fs|read_text_file", {{"path", file}}).value, Json("héllo\n"));

    ASSERT_TRUE(
        m_fs.call("plugin:fs|write_text_file", {{"path", file}, {"data", "more"}, {"options", {{"append", true}}}}).ok);
    EXPECT_EQ(read_text(file), "héllo\nmore");
    // `createNew` demands that the file does not exist yet, so here the system's own error 17 has
    // to come through.
    const Answer exclusive =
        m_fs.call("plugin:fs|write_text_file", {{"path", file}, {"data", "x"}, {"options", {{"createNew", true}}}});
    EXPECT_FALSE(exclusive.ok);
    EXPECT_NE(exclusive.value.get<std::string>().find("File exists (os error 17)"), std::string::npos) << exclusive;
    // With `create` off, a missing file is an error and is not made as a side effect.
    EXPECT_FALSE(m_fs.call("plugin:fs|write_text_file",
                           {{"path", in_home("nope.txt")}, {"data", "x"}, {"options", {{"create", false}}}})
                     .ok);
    EXPECT_FALSE(fs::exists(home() / "nope.txt"));

    // Bytes cross as base64; the framework's list of numbers is taken too.
    const std::string bin = in_home("b.bin");
    EXPECT_TRUE(m_fs.call("plugin:fs|write_file", {{"path", bin}, {"data", "AAH/aGk="}}).ok);
    // The length is given because the first byte is zero, and a string built from the literal
    // alone would end there.
    EXPECT_EQ(read_text(bin), std::string("\0\1\xffhi", 5));
    EXPECT_EQ(m_fs.call("plugin:fs|read_file", {{"path", bin}}).value, Json("AAH/aGk="));
    // The numbers 104 and 105 are the bytes of `hi`. They replace the five bytes written before,
    // so without `append` a write starts from an empty file.
    EXPECT_TRUE(
        m_fs.call("plugin:fs|write_file", {{"path", bin}, {"data", {104, 105}}, {"options", {{"mode", 0600}}}}).ok);
    EXPECT_EQ(read_text(bin), "hi");
    // The mode is checked on a file that this call creates, since `b.bin` existed already when it
    // was given the same option.
    EXPECT_TRUE(m_fs.call("plugin:fs|write_file",
                          {{"path", in_home("private.bin")}, {"data", ""}, {"options", {{"mode", 0600}}}})
                    .ok);
    // The mask keeps just the nine permission bits for the comparison.
    EXPECT_EQ(fs::status(home() / "private.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Text that is not UTF-8 still arrives as text.
    write_text(home() / "latin1.txt", "caf\xe9");
    // The byte 0xE9 begins a longer UTF-8 sequence that never follows, so it becomes the
    // replacement character U+FFFD and the rest of the text is kept.
    EXPECT_EQ(m_fs.call("plugin:fs|read_text_file", {{"path", in_home("latin1.txt")}}).value, Json("caf\uFFFD"));

    const fs::path app_data = m_dir.path() / "data" / "com.orlavinth.app";
    fs::create_directories(app_data);
    // The relative name has to land in the application's data folder, which is where base
    // directory 14 points.
    EXPECT_TRUE(m_fs.call("plugin:fs|write_text_file",
                          {{"path", "settings.json"}, {"data", "{}"}, {"options", {{"baseDir", 14}}}})
                    .ok);
    EXPECT_EQ(read_text(app_data / "settings.json"), "{}");

    // The message holds the resolved path and the system error, so a caller can tell a missing
    // file from a forbidden one.
    const Answer missing = m_fs.call("plugin:fs|read_text_file", {{"path", in_home("missing.txt")}});
    EXPECT_EQ(missing.value, Json("failed to open file at path: " + in_home("missing.txt") +
                                  " with error: No such file or directory (os error 2)"));
}

TEST_F(FsPluginTest, ReadsTextLineByLineThroughAResource) {
    // Covers both line endings, an empty line, and a last line without a line break.
    write_text(home() / "lines.txt", "first\r\nsecond\n\nlast");
    const Answer opened = m_fs.call("plugin:fs|read_text_file_lines", {{"path", in_home("lines.txt")}});
    ASSERT_TRUE(opened.ok) << opened;
    const Json rid = opened.value;
    // The refused call must not use up a line either: the sequence read below still begins with
    // `first`.
    EXPECT_EQ(m_fs.call("plugin:fs|read_text_file_lines_next", {{"rid", rid}}, "pip").value,
              Json("resource id " + rid.dump() + " is invalid"))
        << "another window cannot use it";
    std::vector<Json> seen;
    // Five answers are expected, and the limit of six stops the loop if the end is never reported.
    for (int i = 0; i < 6; ++i) {
        const Answer next = m_fs.call("plugin:fs|read_text_file_lines_next", {{"rid", rid}});
        seen.push_back(next.value);
        // The second element is the end flag. It comes in an answer of its own with null for the
        // text, so the last line itself still carries false.
        if (next.value.is_array() && next.value[1] == Json(true)) break;
    }
    EXPECT_EQ(Json(seen), Json::parse(R"([["first",false],["second",false],["",false],["last",false],[null,true]])"));
    EXPECT_FALSE(m_fs.call("plugin:fs|read_text_file_lines_next", {{"rid", rid}}).ok) << "closed at the end";
}

TEST_F(FsPluginTest, WritesThroughAFileHandleUntilItIsClosed) {
    const std::string file = in_home("handle.txt");
    write_text(file, "old content");
    const Answer created = m_fs.call("plugin:fs|create", {{"path", file}});
    ASSERT_TRUE(created.ok) << created;
    // Checked before any write, so the old content must be gone as soon as the file is opened and
    // not just when it is closed.
    EXPECT_EQ(read_text(file), "") << "created files start empty";
    const Json rid = created.value;
    // The answer is the number of bytes written. Five here and one in the next call, which goes on
    // where this one ended, make six, and cutting the file to 4 leaves `hell`.
    EXPECT_EQ(m_fs.call("plugin:fs|write", {{"rid", rid}, {"data", "aGVsbG8="}}).value, Json(5));
    EXPECT_EQ(m_fs.call("plugin:fs|write", {{"rid", rid}, {"data", {33}}}).value, Json(1));
    EXPECT_TRUE(m_fs.call("plugin:fs|ftruncate", {{"rid", rid}, {"len", 4}}).ok);
    // Resources belong to the window that opened them. The refused call must leave the handle
    // open, as the close from its owner succeeds right after.
    EXPECT_FALSE(m_fs.call("plugin:resources|close", {{"rid", rid}}, "dict").ok) << "not dict's to close";
    EXPECT_TRUE(m_fs.call("plugin:resources|close", {{"rid", rid}}).ok);
    // After closing, the id is as unknown as one that never existed, and the refused write does
    // not reach the file, as the next check shows.
    EXPECT_EQ(m_fs.call("plugin:fs|write", {{"rid", rid}, {"data", "eA=="}}).value,
              Json("resource id " + rid.dump() + " is invalid"));
    EXPECT_EQ(read_text(file), "hell");
    EXPECT_TRUE(m_fs.call("plugin:fs|truncate", {{"path", file}, {"len", 1}}).ok);
    EXPECT_EQ(read_text(file), "h");
    // Without `len` the file is cut to nothing.
    EXPECT_TRUE(m_fs.call("plugin:fs|truncate", {{"path", file}}).ok);
    EXPECT_EQ(fs::file_size(file), 0U);
}

TEST_F(FsPluginTest, ManagesEntries) {
    const fs::path box = home() / "box";
    // Without `recursive`, a missing parent is an error. With it, the whole chain is made and a
    // folder that exists already is accepted, while the plain call fails on one.
    EXPECT_FALSE(m_fs.call("plugin:fs|mkdir", {{"path", (box / "a" / "b").string()}}).ok) << "parents missing";
    EXPECT_TRUE(
        m_fs.call("plugin:fs|mkdir", {{"path", (box / "a" / "b").string()}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_TRUE(fs::is_directory(box / "a" / "b"));
    EXPECT_FALSE(m_fs.call("plugin:fs|mkdir", {{"path", box.string()}}).ok) << "exists already";
    EXPECT_TRUE(m_fs.call("plugin:fs|mkdir", {{"path", box.string()}, {"options", {{"recursive", true}}}}).ok);

    write_text(box / ".dot", "12345");
    fs::create_directory_symlink(box / "a", box / "to_a");
    const Answer listed = m_fs.call("plugin:fs|read_dir", {{"path", box.string()}});
    ASSERT_TRUE(listed.ok) << listed;
    // Indexed by name, because the order in which a file system lists entries is not fixed.
    std::map<std::string, Json> by_name;
    for (const Json& e : listed.value) by_name[e["name"].get<std::string>()] = e;
    // The three are `.dot`, `a` and `to_a`: names with a leading dot are listed, but the entries
    // for the folder itself and its parent are not.
    EXPECT_EQ(by_name.size(), 3U);
    EXPECT_EQ(by_name[".dot"], Json::parse(R"({"name":".dot","isDirectory":false,"isFile":true,"isSymlink":false})"));
    EXPECT_EQ(by_name["a"], Json::parse(R"({"name":"a","isDirectory":true,"isFile":false,"isSymlink":false})"));
    // The listing describes the link itself, so `isDirectory` is false although the target is a
    // folder.
    EXPECT_EQ(by_name["to_a"], Json::parse(R"({"name":"to_a","isDirectory":false,"isFile":false,"isSymlink":true})"));

    ::chmod((box / ".dot").c_str(), 0444);
    const Answer stat = m_fs.call("plugin:fs|stat", {{"path", (box / ".dot").string()}});
    ASSERT_TRUE(stat.ok) << stat;
    EXPECT_EQ(stat.value["isFile"], Json(true));
    EXPECT_EQ(stat.value["size"], Json(5));
    EXPECT_EQ(stat.value["readonly"], Json(true));
    // The mode also carries the file type in its upper bits, so these are masked off before the
    // comparison.
    EXPECT_EQ(stat.value["mode"].get<std::uint32_t>() & 07777, 0444U);
    EXPECT_EQ(stat.value["uid"], Json(::getuid()));
    // Only the type is checked, as the time itself differs from run to run.
    EXPECT_TRUE(stat.value["mtime"].is_number()) << stat;
    EXPECT_EQ(m_fs.call("plugin:fs|stat", {{"path", (box / "to_a").string()}}).value["isDirectory"], Json(true))
        << "stat follows links";

    EXPECT_EQ(m_fs.call("plugin:fs|exists", {{"path", (box / ".dot").string()}}).value, Json(true));
    // A path that does not exist is a normal answer here and not an error.
    EXPECT_EQ(m_fs.call("plugin:fs|exists", {{"path", (box / "nope").string()}}).value, Json(false));

    EXPECT_TRUE(
        m_fs.call("plugin:fs|copy_file", {{"fromPath", (box / ".dot").string()}, {"toPath", (box / "copy").string()}})
            .ok);
    EXPECT_EQ(read_text(box / "copy"), "12345");
    // Each end of a rename has its own base directory option. Both names are resolved against 21,
    // which is `home`, so the file leaves `box`.
    EXPECT_TRUE(m_fs.call("plugin:fs|rename", {{"oldPath", "box/copy"},
                                               {"newPath", "moved"},
                                               {"options", {{"oldPathBaseDir", 21}, {"newPathBaseDir", 21}}}})
                    .ok);
    EXPECT_EQ(read_text(home() / "moved"), "12345");
    EXPECT_FALSE(fs::exists(box / "copy"));

    // A link goes, never what it points to; a full folder needs `recursive`.
    EXPECT_TRUE(
        m_fs.call("plugin:fs|remove", {{"path", (box / "to_a").string()}, {"options", {{"recursive", true}}}}).ok);
    // Shows that `recursive` did not make the removal go through the link into the folder behind
    // it.
    EXPECT_TRUE(fs::is_directory(box / "a" / "b"));
    const Answer full = m_fs.call("plugin:fs|remove", {{"path", box.string()}});
    EXPECT_FALSE(full.ok);
    // The number is the one Linux uses for this error. `box` must still be there afterwards, as
    // the next call removes it with all it holds.
    EXPECT_NE(full.value.get<std::string>().find("Directory not empty (os error 39)"), std::string::npos) << full;
    EXPECT_TRUE(m_fs.call("plugin:fs|remove", {{"path", box.string()}, {"options", {{"recursive", true}}}}).ok);
    EXPECT_FALSE(fs::exists(box));
    EXPECT_FALSE(m_fs.call("plugin:fs|remove", {{"path", box.string()}}).ok) << "gone already";
}

}  // namespace
}  // namespace orlavinth::test
