// The names of the model folders the in-process engines look for inside the models folder.
#pragma once

#include <array>
#include <string_view>

namespace orlavinth::engines {

// Folder names must match the disk exactly, case included, on a case-sensitive file system;
// renaming one here hides a folder already installed under the old name.
inline constexpr std::string_view sense_voice_small_folder = "sense-voice-small";
inline constexpr std::string_view sense_voice_funasr_nano_folder =
    "sherpa-onnx-sense-voice-funasr-nano-int8-2025-12-17";
inline constexpr std::string_view parakeet_v2_folder = "parakeet-tdt-v2";
inline constexpr std::string_view parakeet_v3_folder = "parakeet-tdt-v3";
inline constexpr std::string_view canary_folder = "sherpa-onnx-nemo-canary-180m-flash-en-es-de-fr-int8";
inline constexpr std::string_view x_asr_folder = "sherpa-onnx-x-asr-zipformer-transducer-zh-en-int8-2026-06-03";
// moonshine_variant picks this folder for "tiny" and "tiny-en", and the next one for "base" and
// "base-en", both with the four-file layout.
inline constexpr std::string_view moonshine_tiny_folder = "sherpa-onnx-moonshine-tiny-en-int8";
inline constexpr std::string_view moonshine_base_folder = "sherpa-onnx-moonshine-base-en-int8";
// This and the two folders below go with the two-file layout of merged decoder and encoder, so
// they cannot stand in for the older pair above.
inline constexpr std::string_view moonshine_tiny_2026_folder = "sherpa-onnx-moonshine-tiny-en-quantized-2026-02-27";
inline constexpr std::string_view moonshine_base_2026_folder = "sherpa-onnx-moonshine-base-en-quantized-2026-02-27";
inline constexpr std::string_view moonshine_base_zh_2026_folder = "sherpa-onnx-moonshine-base-zh-quantized-2026-02-27";
inline constexpr std::string_view wenet_folder =
    "sherpa-onnx-wenetspeech-yue-u2pp-conformer-ctc-zh-en-cantonese-int8-2025-09-10";
// Indexes 0 and 1 are the int8 folders, 2 and 3 the others, with base before small in each pair.
// The CTC layout accepts "model.onnx" when "model.int8.onnx" is absent, so both kinds can pass the
// same file check.
inline constexpr std::array<std::string_view, 4> dolphin_folders = {
    "sherpa-onnx-dolphin-base-ctc-multi-lang-int8-2025-04-02",
    "sherpa-onnx-dolphin-small-ctc-multi-lang-int8-2025-04-02",
    "sherpa-onnx-dolphin-base-ctc-multi-lang-2025-04-02",
    "sherpa-onnx-dolphin-small-ctc-multi-lang-2025-04-02",
};
// The encoder-decoder layout needs two model files and the CTC one a single "model.int8.onnx", so
// these two folders are not interchangeable.
inline constexpr std::string_view fire_red_enc_dec_folder = "sherpa-onnx-fire-red-asr2-zh_en-int8-2026-02-26";
inline constexpr std::string_view fire_red_ctc_folder = "sherpa-onnx-fire-red-asr2-ctc-zh_en-int8-2026-02-25";
inline constexpr std::string_view omnilingual_300m_v2_folder =
    "sherpa-onnx-omnilingual-asr-1600-languages-300M-ctc-v2-int8-2026-02-05";
inline constexpr std::string_view omnilingual_300m_folder =
    "sherpa-onnx-omnilingual-asr-1600-languages-300M-ctc-int8-2025-11-12";
inline constexpr std::string_view omnilingual_1b_v2_folder =
    "sherpa-onnx-omnilingual-asr-1600-languages-1B-ctc-v2-int8-2026-02-05";
inline constexpr std::string_view omnilingual_1b_folder =
    "sherpa-onnx-omnilingual-asr-1600-languages-1B-ctc-int8-2025-11-12";
// The order the 300m variant tries them in; every other variant tries the 1B pair first.
inline constexpr std::array<std::string_view, 4> omnilingual_300m_first_folders = {
    omnilingual_300m_v2_folder, omnilingual_300m_folder, omnilingual_1b_v2_folder, omnilingual_1b_folder};
// The same four names with the size pairs swapped; v2 stays ahead of its older namesake in both
// lists. With only the two 300M folders present, this order still reaches the 300M v2 one, at
// index 2.
inline constexpr std::array<std::string_view, 4> omnilingual_1b_first_folders = {
    omnilingual_1b_v2_folder, omnilingual_1b_folder, omnilingual_300m_v2_folder, omnilingual_300m_folder};
inline constexpr std::array<std::string_view, 2> qwen3_folders = {"sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25",
                                                                  "qwen3-asr-0.6b-int8"};

}  // namespace orlavinth::engines
