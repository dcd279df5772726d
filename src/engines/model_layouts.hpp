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

inline constexpr NamedFile tokens_file{ModelRole::tokens, "tokens.txt"};

// SenseVoice and Omnilingual.
inline constexpr std::array<NamedFile, 2> int8_model_and_tokens_layout = {
    {{ModelRole::model, "model.int8.onnx"}, tokens_file}};
inline constexpr std::array<NamedFile, 4> parakeet_layout = {{{ModelRole::encoder, "encoder.int8.onnx"},
                                                              {ModelRole::decoder, "decoder.int8.onnx"},
                                                              {ModelRole::joiner, "joiner.int8.onnx"},
                                                              tokens_file}};
inline constexpr std::array<NamedFile, 3> canary_layout = {
    {{ModelRole::encoder, "encoder.int8.onnx"}, {ModelRole::decoder, "decoder.int8.onnx"}, tokens_file}};
// Moonshine and FireRedASR check "tokens.txt" first, with a message of its own, then these.
inline constexpr std::array<NamedFile, 2> moonshine_two_files_layout = {
    {{ModelRole::encoder, "encoder_model.ort"}, {ModelRole::merged_decoder, "decoder_model_merged.ort"}}};
inline constexpr std::array<NamedFile, 4> moonshine_four_files_layout = {
    {{ModelRole::preprocessor, "preprocess.onnx"},
     {ModelRole::encoder, "encode.int8.onnx"},
     {ModelRole::uncached_decoder, "uncached_decode.int8.onnx"},
     {ModelRole::cached_decoder, "cached_decode.int8.onnx"}}};
inline constexpr std::array<NamedFile, 2> fire_red_enc_dec_layout = {
    {{ModelRole::encoder, "encoder.int8.onnx"}, {ModelRole::decoder, "decoder.int8.onnx"}}};
inline constexpr NamedFile fire_red_ctc_layout{ModelRole::model, "model.int8.onnx"};
// "tokenizer" is a folder; Qwen3-ASR has no tokens file.
inline constexpr std::array<NamedFile, 4> qwen3_layout = {{{ModelRole::conv_frontend, "conv_frontend.onnx"},
                                                           {ModelRole::encoder, "encoder.int8.onnx"},
                                                           {ModelRole::decoder, "decoder.int8.onnx"},
                                                           {ModelRole::tokenizer, "tokenizer"}}};

struct MoonshineModel {
    std::string_view folder;
    std::span<const NamedFile> files;  // after "tokens.txt"
};

// The model of a named Moonshine variant (exact names); nullopt for any other text.
inline std::optional<MoonshineModel> moonshine_variant(std::string_view variant) {
    if (variant == "tiny" || variant == "tiny-en")
        return MoonshineModel{moonshine_tiny_folder, moonshine_four_files_layout};
    if (variant == "base" || variant == "base-en")
        return MoonshineModel{moonshine_base_folder, moonshine_four_files_layout};
    if (variant == "tiny-en-2026-02-27") return MoonshineModel{moonshine_tiny_2026_folder, moonshine_two_files_layout};
    if (variant == "base-en-2026-02-27") return MoonshineModel{moonshine_base_2026_folder, moonshine_two_files_layout};
    if (variant == "base-zh-2026-02-27") {
        return MoonshineModel{moonshine_base_zh_2026_folder, moonshine_two_files_layout};
    }
    return std::nullopt;
}

}  // namespace orlavinth::engines
