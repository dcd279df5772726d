#include "cmd/download.hpp"

#include <string>

namespace orlavinth::cmd::download {

std::vector<CommandEntry> commands() {
    return {
        command("download_file", Kind::async)
            .args(required<std::string>("url"), required<std::string>("path"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::download
