#include "cmd/translate.hpp"

namespace orlavinth::cmd::translate {

std::vector<CommandEntry> commands() {
    return {
        command("translate_local", Kind::async)
            .args(required<std::vector<std::string>>("texts"), required<std::string>("target"),
                  required<std::string>("modelId"))
            .run(not_available),
        command("translate_text", Kind::async).args(required<TranslateReq>("req")).run(not_available),
    };
}

}  // namespace orlavinth::cmd::translate
