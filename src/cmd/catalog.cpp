#include "cmd/catalog.hpp"

#include <string>

namespace orlavinth::cmd::catalog {

std::vector<CommandEntry> commands() {
    const auto id = required<std::string>("id");
    return {
        command("download_model", Kind::async).args(id).run(not_available),
        command("download_asr_model", Kind::async).args(id).run(not_available),
        command("is_asr_archive_model", Kind::sync).args(id).run(not_available),
        command("delete_model", Kind::async).args(id).run(not_available),
        command("open_models_folder", Kind::async).run(not_available),
    };
}

}  // namespace orlavinth::cmd::catalog
