/*
 * Turns an OfflineModel into the recogniser record and carries the same model through JSON.
 * member_for is the one table that says which record member a file role fills in a family;
 * offline_model_config writes paths through it, and offline_model_from_json uses it to refuse
 * roles the family lacks. to_json and offline_model_from_json must agree on their keys, because
 * the receiving process rebuilds its record from that JSON alone. Paths go through path_json, so
 * names that are not valid UTF-8 survive the trip.
 */
#include "engines/offline_model.hpp"

#include <stdexcept>

#include "engines/path_json.hpp"

namespace orlavinth::engines {

// These texts are the wire form between the two processes. For a value it does not find, the
// library's macro falls back to the first pair, so a new family needs its own entry here, and a
// new role needs one in the next table.
NLOHMANN_JSON_SERIALIZE_ENUM(Family, {
                                         {Family::sense_voice, "sense_voice"},
                                         {Family::parakeet, "parakeet"},
                                         {Family::canary, "canary"},
                                         {Family::x_asr, "x_asr"},
                                         {Family::moonshine, "moonshine"},
                                         {Family::wenet_ctc, "wenet_ctc"},
                                         {Family::dolphin, "dolphin"},
                                         {Family::fire_red_asr, "fire_red_asr"},
                                         {Family::fire_red_asr_ctc, "fire_red_asr_ctc"},
                                         {Family::omnilingual, "omnilingual"},
                                         {Family::qwen3_asr, "qwen3_asr"},
                                     })

NLOHMANN_JSON_SERIALIZE_ENUM(ModelRole, {
                                            {ModelRole::model, "model"},
                                            {ModelRole::encoder, "encoder"},
                                            {ModelRole::decoder, "decoder"},
                                            {ModelRole::joiner, "joiner"},
                                            {ModelRole::tokens, "tokens"},
                                            {ModelRole::preprocessor, "preprocessor"},
                                            {ModelRole::uncached_decoder, "uncached_decoder"},
                                            {ModelRole::cached_decoder, "cached_decoder"},
                                            {ModelRole::merged_decoder, "merged_decoder"},
                                            {ModelRole::conv_frontend, "conv_frontend"},
                                            {ModelRole::tokenizer, "tokenizer"},
                                        })

namespace {

using Role = ModelRole;

// The record member a file of this role sets in this family; null when the family has no such file.
const char** member_for(SherpaOnnxOfflineModelConfig& m, Family family, Role role) {
    // Tokens sit in one member shared by the families, so they are settled before the switch.
    // Qwen3-ASR is the exception: it has a tokenizer role instead, and a tokens file gives null
    // there.
    if (role == Role::tokens) return family == Family::qwen3_asr ? nullptr : &m.tokens;
    switch (family) {
        case Family::sense_voice:
            return role == Role::model ? &m.sense_voice.model : nullptr;
        // Both families fill the same transducer members. What tells them apart in the record is
        // model_type, which offline_model_config sets for parakeet alone.
        case Family::parakeet:
        case Family::x_asr:
            if (role == Role::encoder) return &m.transducer.encoder;
            if (role == Role::decoder) return &m.transducer.decoder;
            return role == Role::joiner ? &m.transducer.joiner : nullptr;
        case Family::canary:
            if (role == Role::encoder) return &m.canary.encoder;
            return role == Role::decoder ? &m.canary.decoder : nullptr;
        // Five roles have a place here, but nothing in this function asks whether a set of files
        // is complete. It answers for one role at a time.
        case Family::moonshine:
            if (role == Role::preprocessor) return &m.moonshine.preprocessor;
            if (role == Role::encoder) return &m.moonshine.encoder;
            if (role == Role::uncached_decoder) return &m.moonshine.uncached_decoder;
            if (role == Role::cached_decoder) return &m.moonshine.cached_decoder;
            return role == Role::merged_decoder ? &m.moonshine.merged_decoder : nullptr;
        case Family::wenet_ctc:
            return role == Role::model ? &m.wenet_ctc.model : nullptr;
        case Family::dolphin:
            return role == Role::model ? &m.dolphin.model : nullptr;
        case Family::fire_red_asr:
            if (role == Role::encoder) return &m.fire_red_asr.encoder;
            return role == Role::decoder ? &m.fire_red_asr.decoder : nullptr;
        case Family::fire_red_asr_ctc:
            return role == Role::model ? &m.fire_red_asr_ctc.model : nullptr;
        case Family::omnilingual:
            return role == Role::model ? &m.omnilingual.model : nullptr;
        case Family::qwen3_asr:
            if (role == Role::conv_frontend) return &m.qwen3_asr.conv_frontend;
            if (role == Role::encoder) return &m.qwen3_asr.encoder;
            if (role == Role::decoder) return &m.qwen3_asr.decoder;
            return role == Role::tokenizer ? &m.qwen3_asr.tokenizer : nullptr;
    }
    // Reached only by a Family value without a case above. Callers treat it like a role that does
    // not fit.
    return nullptr;
}

// Fixed in code and not part of Qwen3Generation, so it does not travel in the JSON: each process
// takes it from here.
constexpr int32_t k_qwen3_max_total_len = 3200;

}  // namespace

// Searches in list order and returns a copy of the path. If a role is listed twice, the first
// entry wins.
std::optional<std::filesystem::path> OfflineModel::file(ModelRole role) const {
    for (const ModelFile& f : files) {
        if (f.role == role) return f.path;
    }
    return std::nullopt;
}

// Fills the record in three layers: the defaults, then the file paths, then the family's options.
// Strings are made through config.texts, which is returned together with the record whose members
// point at them.
OfflineConfig offline_model_config(const OfflineModel& model) {
    OfflineConfig config = default_offline_config();
    SherpaOnnxOfflineModelConfig& m = config.record.model_config;
    // The default record leaves the provider as "", so it has to be set here for every family.
    m.provider = config.texts.to_c_string("cpu");
    // The returned pointer addresses a member inside config.record, so the assignment below
    // changes the record directly. For a repeated role the later path replaces the earlier one.
    for (const ModelFile& f : model.files) {
        const char** member = member_for(m, model.family, f.role);
        // A model read by offline_model_from_json has already passed this same test, so the throw
        // means that code in this program paired a family with a role it lacks, for example
        // qwen3_asr with tokens.
        if (member == nullptr) throw std::logic_error("a model file without a place in its family's record");
        *member = config.texts.to_c_path(f.path);
    }
    // Only families that need more than their files have a case. The others, x_asr among them,
    // keep the default values for everything but provider and paths.
    switch (model.family) {
        case Family::sense_voice:
            m.sense_voice.language = config.texts.to_c_string("auto");
            m.sense_voice.use_itn = 1;
            break;
        case Family::parakeet:
            m.model_type = config.texts.to_c_string("nemo_transducer");
            break;
        // The languages are passed on as they stand; a model that left them unset hands over "".
        case Family::canary:
            m.canary.src_lang = config.texts.to_c_string(model.source_language);
            m.canary.tgt_lang = config.texts.to_c_string(model.target_language);
            m.canary.use_pnc = 1;
            break;
        case Family::qwen3_asr:
            // 2.0.3 keeps 4 bytes of padding after `seed`, zero in our zero-filled record.
            m.qwen3_asr.max_total_len = k_qwen3_max_total_len;
            m.qwen3_asr.max_new_tokens = model.generation.max_new_tokens;
            m.qwen3_asr.temperature = model.generation.temperature;
            m.qwen3_asr.top_p = model.generation.top_p;
            m.qwen3_asr.seed = model.generation.seed;
            m.qwen3_asr.hotwords = config.texts.to_c_string(model.generation.hotwords);
            break;
        default:
            break;
    }
    return config;
}

// Writes the options of Canary and Qwen3-ASR for every family, used or not, so that the reader can
// require each key. The float settings widen to double without loss and narrow back to the same
// value on reading.
nlohmann::json to_json(const OfflineModel& model) {
    nlohmann::json files = nlohmann::json::array();
    for (const ModelFile& f : model.files) files.push_back({{"role", f.role}, {"path", path_to_json(f.path)}});
    return {
        {"family", model.family},
        {"files", std::move(files)},
        {"source_language", model.source_language},
        {"target_language", model.target_language},
        {"max_new_tokens", model.generation.max_new_tokens},
        {"temperature", model.generation.temperature},
        {"top_p", model.generation.top_p},
        {"seed", model.generation.seed},
        {"hotwords", model.generation.hotwords},
    };
}

// Missing keys and wrong types make at() and get() throw; the catch below turns that into an
// Error, so callers need no handler for malformed JSON.
Result<OfflineModel> offline_model_from_json(const nlohmann::json& json) {
    try {
        OfflineModel model;
        model.family = json.at("family").get<Family>();
        // Left unset on purpose of use: member_for only takes addresses of its members, and no
        // value is read from it.
        SherpaOnnxOfflineModelConfig probe;
        for (const nlohmann::json& f : json.at("files")) {
            ModelFile file{f.at("role").get<Role>(), path_from_json(f.at("path"))};
            // The family must be read before the files, as the same role can fit one family and
            // not another: "joiner" is accepted for parakeet and refused for canary.
            if (member_for(probe, model.family, file.role) == nullptr) return Error("a file role the family lacks");
            model.files.push_back(std::move(file));
        }
        model.source_language = json.at("source_language").get<std::string>();
        model.target_language = json.at("target_language").get<std::string>();
        model.generation.max_new_tokens = json.at("max_new_tokens").get<int32_t>();
        model.generation.temperature = json.at("temperature").get<float>();
        model.generation.top_p = json.at("top_p").get<float>();
        model.generation.seed = json.at("seed").get<int32_t>();
        model.generation.hotwords = json.at("hotwords").get<std::string>();
        return model;
    } catch (const nlohmann::json::exception& e) {
        return Error(std::string("malformed offline model description: ") + e.what());
    }
}

}  // namespace orlavinth::engines
