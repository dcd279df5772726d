// Paths inside JSON without loss: a name that is not valid UTF-8 travels as its bytes.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace orlavinth::engines {

// A string when the path is valid UTF-8, else an array of its bytes.
nlohmann::json path_to_json(const std::filesystem::path& path);
// Throws nlohmann::json::exception for anything else.
std::filesystem::path path_from_json(const nlohmann::json& json);

}  // namespace orlavinth::engines
