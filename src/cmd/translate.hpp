// Translation: on the machine with the catalogue's translation model, or through an online service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cmd/command_family.hpp"

namespace orlavinth::cmd::translate {

// The `req` of translate_text.
struct TranslateReq {
    std::string text;
    std::string from;  // source language code; empty means "auto"
    std::string to;
    std::optional<std::string> provider;  // absent counts as empty
};

std::vector<CommandEntry> commands();

}  // namespace orlavinth::cmd::translate

namespace orlavinth {

template <>
struct RecordTraits<cmd::translate::TranslateReq> {
    using R = cmd::translate::TranslateReq;
    static constexpr std::string_view name = "TranslateReq";
    static constexpr auto fields = std::tuple{field("text", &R::text), field("from", &R::from), field("to", &R::to),
                                              field("provider", &R::provider)};
};

}  // namespace orlavinth
