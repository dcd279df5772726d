// Dictation and rewrite: the two global hot keys, typing into the focused program, deleting characters there,
// fetching its selected text and naming it.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::dictation {

// The `req` of both hot-key commands. Only `hotkey` is used; the other two are read and dropped.
struct DictationReq {
    std::string hotkey;  // as typed by the user, such as "Ctrl+Shift+V"
    std::string model_id;
    std::string language;
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::dictation

namespace orlavinth {

template <>
struct RecordTraits<cmd::dictation::DictationReq> {
    using R = cmd::dictation::DictationReq;
    static constexpr std::string_view name = "DictationReq";
    static constexpr auto fields =
        std::tuple{field("hotkey", &R::hotkey), field("modelId", &R::model_id), field("language", &R::language)};
};

}  // namespace orlavinth
