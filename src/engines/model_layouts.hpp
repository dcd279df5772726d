// The files each offline model family keeps in its folder, in the order they are checked; the file commands, the
// live builders and Qwen3-ASR all check against these lists.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "engines/model_folders.hpp"
#include "engines/offline_model.hpp"

namespace orlavinth::engines {

struct NamedFile {
    ModelRole role;
    std::string_view name;
};

namespace layouts {

using Role = ModelRole;

inline constexpr NamedFile tokens{Role::tokens, "tokens.txt"};

// SenseVoice and Omnilingual.
inline constexpr std::array<NamedFile, 2> int8_model_and_tokens = {{{Role::model, "model.int8.onnx"}, tokens}};
inline constexpr std::array<NamedFile, 4> parakeet = {{{Role::encoder, "encoder.int8.onnx"},
                                                       {Role::decoder, "decoder.int8.onnx"},
                                                       {Role::joiner, "joiner.int8.onnx"},
                                                       tokens}};
inline constexpr std::array<NamedFile, 3> canary = {
    {{Role::encoder, "encoder.int8.onnx"}, {Role::decoder, "decoder.int8.onnx"}, tokens}};
// Moonshine and FireRedASR check "tokens.txt" first, with a message of its own, then these.
inline constexpr std::array<NamedFile, 2> moonshine_two_files = {
    {{Role::encoder, "encoder_model.ort"}, {Role::merged_decoder, "decoder_model_merged.ort"}}};
inline constexpr std::array<NamedFile, 4> moonshine_four_files = {
    {{Role::preprocessor, "preprocess.onnx"},
     {Role::encoder, "encode.int8.onnx"},
     {Role::uncached_decoder, "uncached_decode.int8.onnx"},
     {Role::cached_decoder, "cached_decode.int8.onnx"}}};
inline constexpr std::array<NamedFile, 2> fire_red_enc_dec = {
    {{Role::encoder, "encoder.int8.onnx"}, {Role::decoder, "decoder.int8.onnx"}}};
inline constexpr NamedFile fire_red_ctc{Role::model, "model.int8.onnx"};
// "tokenizer" is a folder; Qwen3-ASR has no tokens file.
inline constexpr std::array<NamedFile, 4> qwen3 = {{{Role::conv_frontend, "conv_frontend.onnx"},
                                                    {Role::encoder, "encoder.int8.onnx"},
                                                    {Role::decoder, "decoder.int8.onnx"},
                                                    {Role::tokenizer, "tokenizer"}}};

}  // namespace layouts

struct MoonshineModel {
    std::string_view folder;
    std::span<const NamedFile> files;  // after "tokens.txt"
};

// The model of a named Moonshine variant (exact names); nullopt for any other text.
inline std::optional<MoonshineModel> moonshine_variant(std::string_view variant) {
    if (variant == "tiny" || variant == "tiny-en")
        return MoonshineModel{folders::moonshine_tiny, layouts::moonshine_four_files};
    if (variant == "base" || variant == "base-en")
        return MoonshineModel{folders::moonshine_base, layouts::moonshine_four_files};
    if (variant == "tiny-en-2026-02-27")
        return MoonshineModel{folders::moonshine_tiny_2026, layouts::moonshine_two_files};
    if (variant == "base-en-2026-02-27")
        return MoonshineModel{folders::moonshine_base_2026, layouts::moonshine_two_files};
    if (variant == "base-zh-2026-02-27") {
        return MoonshineModel{folders::moonshine_base_zh_2026, layouts::moonshine_two_files};
    }
    return std::nullopt;
}

}  // namespace orlavinth::engines
