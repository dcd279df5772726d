#include "cmd/ui.hpp"

namespace orlavinth::cmd::ui {

std::vector<CommandEntry> commands() {
    return {
        command("pick_audio_file", Kind::async).run(not_available),
        command("save_text_file", Kind::async).args(required<SaveTextReq>("req")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::ui
