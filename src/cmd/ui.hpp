// The open and save dialogs.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::ui {

// The `req` of save_text_file.
struct SaveTextReq {
    std::string default_name;  // the file name the dialog proposes
    std::string content;       // the text to write
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::ui

namespace orlavinth {

template <>
struct RecordTraits<cmd::ui::SaveTextReq> {
    using R = cmd::ui::SaveTextReq;
    static constexpr std::string_view name = "SaveTextReq";
    static constexpr auto fields = std::tuple{field("defaultName", &R::default_name), field("content", &R::content)};
};

}  // namespace orlavinth
