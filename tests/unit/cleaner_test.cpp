/*
 * Exercises the start-up clean-up on real files in temporary folders. A test lays out files,
 * folders and links, captures the log, runs clean_old_files, then compares what is left on disk
 * and, in most tests, the lines that were logged. Scene supplies the usual layout and the
 * CleanerFolders value describing it, which tests alter before the call. LogCapture has to be
 * constructed before the clean-up, because it reads back what was logged while it was installed.
 * The first two tests cover the name matching and folder listing on their own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.hpp"
#include "path_test_support.hpp"
#include "shell/cleaner.hpp"
#include "shell/logging_setup.hpp"
#include "support/log_file.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::shell {
namespace {

// The parent folder must already exist, since ofstream creates the file but no folders.
void touch(const fs::path& path) {
    std::ofstream(path) << "x";
}

// The nested file makes the folder non-empty at two levels, so a plain remove would fail and the
// deletion has to be recursive.
void make_folder(const fs::path& path) {
    fs::create_directories(path / "inner");
    touch(path / "inner" / "chunk.wav");
}

// Looks at direct children, not at nested ones. The set sorts the names, so the comparison does
// not depend on the order in which the file system lists them.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Installs logging into the test's folder so the clean-up's lines can be read back.
class LogCapture {
public:
    // Logging is tied to this object's lifetime: the midnight test relies on it being removed
    // again when the capture goes out of scope.
    explicit LogCapture(const fs::path& file) : m_log(file) {}

    // "LEVEL target: message" of every event after setup.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Json& event : m_log.events()) {
            // Dropping this target keeps the logging setup's own lines out, so tests can compare
            // the remaining list exactly.
            if (event["target"] == "orlavinth::logging") continue;
            out.push_back(event["level"].get<std::string>() + " " + event["target"].get<std::string>() + ": " +
                          event["fields"]["message"].get<std::string>());
        }
        return out;
    }

private:
    test::LogFile m_log;
};

// The pattern has to cover the whole name, not a part of it. A star may also match nothing:
// "log*.txt" accepts "log.txt", and both stars of "orlavinth*-updater*" are empty for
// "orlavinth-updater". "a*b*c" rejects "aXbYcZ" because the name goes on after the c, and
// "old_log.txt" fails because it does not begin with "log".
TEST(CleanerGlob, StarMatchesAnyRunWithinOneName) {
    struct Row {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Row rows[] = {
        {"log*.txt", "log_2026-03-05.txt", true},
        {"log*.txt", "logbook.txt", true},
        {"log*.txt", "log.txt", true},
        {"log*.txt", "Log_2026-03-05.txt", false},  // case-sensitive
        {"log*.txt", "log_2026.txt.bak", false},
        {"log*.txt", "old_log.txt", false},
        {"orlavinth_temp*", "orlavinth_temp", true},
        {"orlavinth_temp*", "orlavinth_temp_2026-03-05", true},
        {"orlavinth*-updater*", "orlavinth-1.2.0-updater", true},
        {"orlavinth*-updater*", "orlavinth-updater", true},
        {"orlavinth*-updater*", "orlavinth_updater", false},
        {"orlavinth*-updater*", "orlavinth-updater-updater-x", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"[ab]*", "[ab]x", true},  // only '*' is special
        {"[ab]*", "ax", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(file_name_matches(row.pattern, row.name), row.matches) << row.pattern << " / " << row.name;
}

// The base folder is never read as a pattern, however its name looks.
TEST(CleanerGlob, TheBaseFolderIsTakenLiterally) {
    test::TempDir dir;
    fs::create_directories(dir / "a*[1]?");
    fs::create_directories(dir / "ab[1]x");
    touch(dir / "a*[1]?" / "log_1.txt");
    touch(dir / "a*[1]?" / "log_0.txt");
    touch(dir / "ab[1]x" / "log_2.txt");
    // Read as a shell pattern, this name would not even match itself: [1] would stand for the
    // single character 1, and ? allows one more character where two follow. Finding the files
    // therefore shows that the base is used as it stands.
    const std::string base = (dir / "a*[1]?").string();
    Result<std::vector<fs::path>> matches = glob_in_folder(base, "log*.txt");
    ASSERT_TRUE(matches.ok());
    // log_1 was created before log_0, so the expected vector asks for name order, not creation
    // order.
    EXPECT_EQ(*matches, (std::vector<fs::path>{base + "/log_0.txt", base + "/log_1.txt"}));

    // A folder that does not exist counts as one without matches, not as an error, so callers need
    // no check of their own beforehand.
    Result<std::vector<fs::path>> none = glob_in_folder((dir / "missing").string(), "log*.txt");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

// Members are initialised in the order they are declared, and the paths are built from the ones
// above them. Keep dir first, and logs and temp ahead of current_log and today.
struct Scene {
    test::TempDir dir;
    fs::path logs = dir / "config";
    fs::path temp = dir / "tmp";
    fs::path current_log = logs / "log_2026-03-05.txt";
    fs::path today = temp / "orlavinth_temp_2026-03-05";

    // Creates the two parent folders but neither today's log nor today's folder; a test that needs
    // those on disk makes them itself.
    Scene() {
        fs::create_directories(logs);
        fs::create_directories(temp);
    }
    // Returns a fresh value on each call, so a test can change a field for one run without
    // affecting the scene. The model folders and the instance flag keep their defaults here.
    CleanerFolders folders() const { return CleanerFolders{current_log, logs, temp, today}; }
};

TEST(Cleaner, DeletesOldLogsAndDatedFoldersAndKeepsTodaysAndOthers) {
    Scene scene;
    // "logbook.txt" carries no date but still goes, because the pattern asks for no more than
    // "log" at the start and ".txt" at the end. "Log_old.txt" stays for its capital letter and the
    // ".bak" file for its ending.
    for (const char* name : {"log_2026-03-04.txt", "log_2025-12-31.txt", "logbook.txt", "log_2026-03-05.txt",
                             "notes.txt", "Log_old.txt", "log_2026-03-04.txt.bak", "app_config.json"})
        touch(scene.logs / name);
    make_folder(scene.temp / "orlavinth_temp");
    make_folder(scene.temp / "orlavinth_temp_2026-03-04");
    make_folder(scene.today);
    make_folder(scene.temp / "orlavinth-1.2.0-updater");
    touch(scene.temp / "orlavinth-updater.msi");  // a file, not a folder: skipped
    make_folder(scene.temp / "other_temp");
    touch(scene.temp / "orlavinth_recording.wav");

    // The captured log lies beside the logs folder, not in it, so it neither turns up in the
    // listings below nor becomes a candidate for deletion.
    LogCapture capture(scene.dir / "capture.txt");
    // A trailing separator on the logs folder does not hide today's log: paths compare by component.
    CleanerFolders folders = scene.folders();
    folders.logs_folder = fs::path(scene.logs.string() + "/");
    clean_old_files(folders);

    EXPECT_EQ(names_in(scene.logs), (std::set<std::string>{"log_2026-03-05.txt", "notes.txt", "Log_old.txt",
                                                           "log_2026-03-04.txt.bak", "app_config.json"}));
    EXPECT_EQ(names_in(scene.temp), (std::set<std::string>{"orlavinth_temp_2026-03-05", "orlavinth-updater.msi",
                                                           "other_temp", "orlavinth_recording.wav"}));
    // The folder's name surviving is not enough: its contents must be untouched as well.
    EXPECT_TRUE(fs::exists(scene.today / "inner" / "chunk.wav"));

    const std::string l = scene.logs.string();
    const std::string t = scene.temp.string();
    // The order is part of the check: the logs first, then each of the two temp patterns, with
    // matches in name order within a step. "log_2026-03-05.txt" comes before "logbook.txt" because
    // an underscore sorts before a lower-case letter.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "DEBUG orlavinth::cleaner: clean old logs",
                  "DEBUG orlavinth::cleaner: searching old logs in " + l + "/log*.txt",
                  "DEBUG orlavinth::cleaner: clean old log " + l + "/log_2025-12-31.txt",
                  "DEBUG orlavinth::cleaner: clean old log " + l + "/log_2026-03-04.txt",
                  "DEBUG orlavinth::cleaner: Skip clean of current log path " + l + "/log_2026-03-05.txt",
                  "DEBUG orlavinth::cleaner: clean old log " + l + "/logbook.txt",
                  "DEBUG orlavinth::cleaner: searching old files in " + t + "/orlavinth_temp*",
                  "DEBUG orlavinth::cleaner: Clean old folder " + t + "/orlavinth_temp",
                  "DEBUG orlavinth::cleaner: Clean old folder " + t + "/orlavinth_temp_2026-03-04",
                  "DEBUG orlavinth::cleaner: Skip deletion of " + t + "/orlavinth_temp_2026-03-05",
                  "DEBUG orlavinth::cleaner: searching old files in " + t + "/orlavinth*-updater*",
                  "DEBUG orlavinth::cleaner: Clean old folder " + t + "/orlavinth-1.2.0-updater",
                  "DEBUG orlavinth::cleaner: Skipping non-directory path " + t + "/orlavinth-updater.msi",
              }));
}

// The log file is opened once at start-up: after midnight, readers and the clean-up must still name that file,
// not the new day's, which nothing writes.
TEST(Cleaner, TheOpenLogStaysTheCurrentOneAfterMidnight) {
    test::TempDir dir;
    const fs::path logs = dir / "logs";
    const fs::path temp = dir / "temp";
    fs::create_directories(logs);
    fs::create_directories(temp);
    // The two moments are one minute apart but fall on different dates, so a path worked out from
    // the clock alone would change between them.
    const auto evening = test::local_time(2026, 3, 4, 23, 59, 30);
    const auto after_midnight = test::local_time(2026, 3, 5, 0, 0, 30);
    const fs::path evening_log = logs / "log_2026-03-04.txt";
    touch(logs / "log_2026-03-01.txt");

    // Clears logging that an earlier test in the same process may have left installed; otherwise
    // the next check could get that log's path instead of one formed from the date.
    logging::reset_logging_for_tests();
    EXPECT_EQ(log_file_path(logs, after_midnight), logs / "log_2026-03-05.txt") << "before logging is set up";
    {
        // The argument is evaluated before logging is installed, so the path comes from the
        // evening's date. From here until the end of the block this file is the open log.
        LogCapture capture(log_file_path(logs, evening));
        EXPECT_EQ(log_file_path(logs, after_midnight), evening_log);
        // The clean-up is given the path as asked for after midnight. Were it the new day's name,
        // the evening log would match "log*.txt" without being recognised as current, and would be
        // deleted while open.
        clean_old_files(CleanerFolders{log_file_path(logs, after_midnight), logs, temp, temp / "today"});
        logging::info("orlavinth::test", "still written after the clean-up");
        // The older log is gone, and asking for the path after midnight has not created a file for
        // the new day.
        EXPECT_EQ(names_in(logs), (std::set<std::string>{"log_2026-03-04.txt"}));
        const std::vector<std::string> lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        // On Linux a deleted file can still be written through an open handle, so reading the line
        // back by path shows that the file kept its name.
        EXPECT_EQ(lines.back(), "INFO orlavinth::test: still written after the clean-up");
    }
    // The capture is destroyed by now, so the path follows the given time again.
    EXPECT_EQ(log_file_path(logs, after_midnight), logs / "log_2026-03-05.txt") << "after logging is removed";
}

TEST(Cleaner, AnUndeletableOldLogStopsOnlyTheLogsStep) {
    Scene scene;
    touch(scene.logs / "log_2026-03-01.txt");
    fs::create_directories(scene.logs / "log_2026-03-02.txt");  // remove_file fails on a folder
    touch(scene.logs / "log_2026-03-03.txt");
    make_folder(scene.temp / "orlavinth_temp_2026-03-01");
    touch(scene.temp / "orlavinth_temp.lock");  // not a folder: its deletion fails, the walk goes on
    make_folder(scene.temp / "orlavinth_temp_2026-03-02");

    LogCapture capture(scene.dir / "capture.txt");
    clean_old_files(scene.folders());

    // Matches are taken in name order: 03-01 is deleted, 03-02 fails because it is a folder, and
    // the step ends there, leaving 03-03 although it could have been deleted.
    EXPECT_EQ(names_in(scene.logs), (std::set<std::string>{"log_2026-03-02.txt", "log_2026-03-03.txt"}));
    // The lock file sorts before both dated folders, since a dot comes before an underscore. Their
    // absence shows that the walk went on after the failure.
    EXPECT_EQ(names_in(scene.temp), (std::set<std::string>{"orlavinth_temp.lock"}));

    std::vector<std::string> errors;
    // Cuts the location off an error line, as it would tie the test to source positions. Without
    // that marker find returns npos and substr keeps the whole line.
    for (const std::string& line : capture.lines())
        if (line.rfind("ERROR", 0) == 0) errors.push_back(line.substr(0, line.find("\n\nLocation:")));
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "ERROR orlavinth::error: Error: Is a directory (os error 21)",
                          "ERROR orlavinth::error: Error: failed to delete " + scene.temp.string() +
                              "/orlavinth_temp.lock: Not a directory (os error 20)",
                      }));
}

TEST(Cleaner, AFolderErrorEndsOnlyTheLogsStep) {
    Scene scene;
    touch(scene.logs / "log_2026-03-01.txt");
    make_folder(scene.temp / "orlavinth_temp_2026-03-01");
    LogCapture capture(scene.dir / "capture.txt");

    CleanerFolders unresolved = scene.folders();
    // The current log is passed as a result that may hold an error. Without knowing which log is
    // open, the step must delete none, while the temp step still runs.
    unresolved.current_log = Error("no config folder");
    clean_old_files(unresolved);
    EXPECT_TRUE(fs::exists(scene.logs / "log_2026-03-01.txt"));
    EXPECT_FALSE(fs::exists(scene.temp / "orlavinth_temp_2026-03-01"));

    CleanerFolders not_unicode = scene.folders();
    // The byte 0xFF never occurs in valid UTF-8, yet Linux accepts it in a file name. The folder
    // is real, but its path cannot be turned into text for the search.
    const fs::path odd = scene.dir / "conf\xff";
    fs::create_directories(odd);
    touch(odd / "log_2026-03-01.txt");
    not_unicode.logs_folder = odd;
    clean_old_files(not_unicode);
    EXPECT_TRUE(fs::exists(odd / "log_2026-03-01.txt"));

    std::vector<std::string> errors;
    for (const std::string& line : capture.lines())
        if (line.rfind("ERROR", 0) == 0) errors.push_back(line.substr(0, line.find("\n\nLocation:")));
    // One capture spans both runs, so there is one error from each, in the order of the calls.
    EXPECT_EQ(errors, (std::vector<std::string>{"ERROR orlavinth::error: Error: no config folder",
                                                "ERROR orlavinth::error: Error: tostr"}));
}

// What interrupted downloads leave: partial model files, staging folders of unpacking and downloaded archives.
// Only our exact names in our folders go, links are neither followed nor removed, and nothing goes while another
// instance may be running.
TEST(Cleaner, RemovesLeftoversOfInterruptedDownloadsOnlyOurs) {
    enum class Kind { file, folder, link_to_file, link_to_folder };
    struct Row {
        const char* path;  // below the test's folder
        Kind kind;
        bool goes;
    };
    // A staging folder goes when its name starts with a dot and ends in ".staging-" plus ten
    // letters or digits. "Ab3dE5gH7j" fits, "Ab3dE" has five characters and "Ab3dE5gH7_" ends in
    // an underscore. A ".part" file needs a model ending before it, such as ".bin", ".onnx" or
    // ".gguf".
    const Row rows[] = {
        {"tmp/orlavinth_asr_parakeet_tdt_v3.tar.bz2", Kind::file, true},
        {"tmp/orlavinth_download_1234567890.tar.bz2", Kind::file, true},
        {"models/ggml-silero-v6.2.0.bin.part", Kind::file, true},
        {"models/wespeaker_en_voxceleb_resnet34.onnx.part", Kind::file, true},
        {"models/.sherpa-onnx-pyannote-segmentation-3-0.staging-0123456789", Kind::folder, true},
        {"models/whisper/ggml-tiny.bin.part", Kind::file, true},
        {"models/llm/qwen3-4b.gguf.part", Kind::file, true},
        {"models/parakeet/.sherpa-onnx-nemo-parakeet.staging-Ab3dE5gH7j", Kind::folder, true},
        // Not ours by kind: a folder or a link by an archive's name, a file or a link by a staging folder's.
        {"tmp/orlavinth_asr_folder.tar.bz2", Kind::folder, false},
        {"tmp/orlavinth_asr_link.tar.bz2", Kind::link_to_file, false},
        {"models/ggml-base.bin.part", Kind::link_to_file, false},
        {"models/parakeet/.file.staging-Ab3dE5gH7j", Kind::file, false},
        {"models/parakeet/.link.staging-Ab3dE5gH7j", Kind::link_to_folder, false},
        // Not ours by name.
        {"tmp/orlavinth_recording.tar.bz2", Kind::file, false},
        {"tmp/orlavinth_asr_x.tar.bz2.keep", Kind::file, false},
        {"tmp/ggml-tiny.bin.part", Kind::file, false},
        {"models/ggml-tiny.bin", Kind::file, false},
        {"models/notes.part", Kind::file, false},
        {"models/holiday.zip.part", Kind::file, false},
        {"models/whisper/ggml-tiny.bin", Kind::file, false},
        {"models/parakeet/.short.staging-Ab3dE", Kind::folder, false},
        {"models/parakeet/no-dot.staging-Ab3dE5gH7j", Kind::folder, false},
        {"models/parakeet/.odd.staging-Ab3dE5gH7_", Kind::folder, false},
        // Not in a download folder: inside a model, and behind a link among the download folders.
        {"models/parakeet/sherpa-onnx-model/encoder.onnx.part", Kind::file, false},
        {"outside/ggml-tiny.bin.part", Kind::file, false},
    };
    // Each pass builds its own scene, because the first one deletes files that the second must
    // find in place.
    for (const bool only_instance : {true, false}) {
        SCOPED_TRACE(only_instance ? "the only instance" : "maybe another instance");
        Scene scene;
        const fs::path models = scene.dir / "models";
        const fs::path outside = scene.dir / "outside";
        fs::create_directories(outside / "folder");
        touch(outside / "file");
        touch(outside / "folder" / "kept");
        fs::create_directories(models);
        // This link is also listed as a download folder below. Following it would reach
        // "outside/ggml-tiny.bin.part", whose name alone would qualify for deletion.
        fs::create_directory_symlink(outside, models / "linked");
        for (const Row& row : rows) {
            const fs::path path = scene.dir / row.path;
            fs::create_directories(path.parent_path());
            switch (row.kind) {
                case Kind::file:
                    touch(path);
                    break;
                case Kind::folder:
                    make_folder(path);
                    // Puts a link inside the folder as well: deleting the folder must remove the
                    // link itself and leave the file it points to.
                    fs::create_symlink(outside / "file", path / "inner" / "link");
                    break;
                case Kind::link_to_file:
                    fs::create_symlink(outside / "file", path);
                    break;
                case Kind::link_to_folder:
                    fs::create_directory_symlink(outside / "folder", path);
                    break;
            }
        }

        CleanerFolders folders = scene.folders();
        folders.models_folder = models;
        // "absent" is never created, so the list also covers a download folder that does not exist
        // yet.
        folders.model_subfolders = {models / "whisper", models / "llm", models / "parakeet", models / "linked",
                                    models / "absent"};
        folders.only_instance = only_instance;
        clean_old_files(folders);

        for (const Row& row : rows) {
            // symlink_status looks at the link itself. fs::exists would follow it and report a
            // link as missing if its target had been deleted.
            const bool there = fs::symlink_status(scene.dir / row.path).type() != fs::file_type::not_found;
            // An entry may vanish only when its row says so and this is the only instance; in the
            // second pass everything must still be there.
            EXPECT_EQ(there, !(row.goes && only_instance)) << row.path;
        }
        // The link targets are checked apart from the rows, since a link can survive while what it
        // points to has been emptied.
        EXPECT_TRUE(fs::exists(outside / "file"));
        EXPECT_TRUE(fs::exists(outside / "folder" / "kept"));
    }
}

}  // namespace
}  // namespace orlavinth::shell
