// The desktop's open and save dialogs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_handle.hpp"

namespace orlavinth::platform {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "mp3"
};

struct OpenDialogOptions {
    std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
    std::string default_name;  // the file name the dialog proposes
};

// A closed dialog's answer: the chosen local path, or nothing when it was cancelled or the choice is not a local
// file.
using DialogDone = std::function<void(std::optional<std::filesystem::path>)>;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Each shows its dialog and returns at once; `done` runs once, on the main thread, when the dialog has closed.
    // Main thread only.
    virtual void pick_file(const OpenDialogOptions& options, DialogDone done) = 0;
    virtual void save_file(const SaveDialogOptions& options, DialogDone done) = 0;
};

// The Dialogs managed by the application when there are (tests register theirs as std::shared_ptr<Dialogs>),
// else the desktop's. Any thread.
std::shared_ptr<Dialogs> dialogs(const AppHandle& app);

// GtkFileChooserNative: the desktop portal's dialogs where there is one, else GTK's own. Any thread; its dialogs
// are shown from the main thread as above.
std::shared_ptr<Dialogs> desktop_dialogs();

// Show a dialog on the main thread and wait until it has closed. A dialog that goes away without an answer (the
// application quitting) counts as cancelled. From any thread the main thread never waits on.
std::optional<std::filesystem::path> pick_file_and_wait(const AppHandle& app, const OpenDialogOptions& options);
std::optional<std::filesystem::path> save_file_and_wait(const AppHandle& app, const SaveDialogOptions& options);

}  // namespace orlavinth::platform
