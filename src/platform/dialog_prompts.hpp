// Message boxes (a note, a yes/no question, an ok/cancel confirmation) and the folder chooser of the front
// end's dialog plug-in. The open and save dialogs for files are in dialogs.hpp.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app_handle.hpp"
#include "platform/dialogs.hpp"

namespace orlavinth::platform {

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, yes_no, ok_cancel };

struct MessageOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::info;
    MessageButtons buttons = MessageButtons::ok;
    std::string accept_label;  // empty: the desktop's own ("OK", "Yes")
    std::string reject_label;  // empty: the desktop's own ("Cancel", "No")
};

struct FolderDialogOptions {
    std::string title;
    std::optional<std::filesystem::path> start_folder;
};

// Main thread only; each shows its dialog and returns at once, `done` runs once on the main thread.
class DialogPrompts {
public:
    virtual ~DialogPrompts() = default;
    // `done` gets true for "OK" / "Yes", false for the other button or a dismissed box.
    virtual void message(const MessageOptions& options, std::function<void(bool accepted)> done) = 0;
    virtual void pick_folder(const FolderDialogOptions& options, DialogDone done) = 0;
};

// The DialogPrompts managed by the application when there are (tests register theirs as
// std::shared_ptr<DialogPrompts>), else the desktop's. Any thread.
std::shared_ptr<DialogPrompts> dialog_prompts(const AppHandle& app);
std::shared_ptr<DialogPrompts> desktop_dialog_prompts();

}  // namespace orlavinth::platform
