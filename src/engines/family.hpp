// The recogniser families the in-process engines know. A file command names one, model resolution checks its
// files, the recogniser record is filled by it and the validation child reads it back: all from this one list.
#pragma once

namespace orlavinth::engines {

enum class Family {
    sense_voice,
    parakeet,
    canary,
    x_asr,
    moonshine,
    wenet_ctc,
    dolphin,
    fire_red_asr,
    fire_red_asr_ctc,  // chosen by the FireRedASR command's "ctc" variant
    omnilingual,
    qwen3_asr,  // resolved by its own variant names, not as a file model
};

}  // namespace orlavinth::engines
