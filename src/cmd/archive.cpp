#include "cmd/archive.hpp"

#include <string>

namespace orlavinth::cmd::archive {

std::vector<CommandEntry> commands() {
    return {
        command("download_and_extract_archive", Kind::async)
            .args(required<std::string>("url"), required<std::string>("destFolder"),
                  required<std::string>("extractName"))
            .run(not_available),
    };
}

}  // namespace orlavinth::cmd::archive
