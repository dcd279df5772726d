/*
 * Translates between the front end's device records and the audio layer, for listing endpoints and
 * for starting a recording. The id a listing hands out is the endpoint's position as text, and the
 * same record comes back to name the devices to record, so the two commands share that format.
 */
#include "cmd/audio.hpp"

#include <optional>
#include <string>
#include <utility>

#include "audio/audio_device_list.hpp"
#include "audio/recording.hpp"
#include "platform/audio_devices.hpp"

namespace orlavinth::cmd::audio {
namespace {

Result<Json> get_audio_devices(const Call& call) {
    std::vector<orlavinth::audio::ListedEndpoint> listed =
        ORL_TRY(orlavinth::audio::list_endpoints(*platform::audio::audio_devices(call.app)));
    Json out = Json::array();
    for (const auto& endpoint : listed) {
        // The position becomes a string, so the third endpoint has the id "2".
        out.push_back({{"isDefault", endpoint.is_default},
                       {"isInput", endpoint.is_input},
                       {"id", std::to_string(endpoint.position)},
                       {"name", endpoint.name}});
    }
    return out;
}

Result<void> start_record(const Call& call, std::vector<AudioDevice> devices, bool store_in_documents,
                          std::optional<std::string> custom_path) {
    std::vector<orlavinth::audio::DeviceChoice> choices;
    choices.reserve(devices.size());
    // The default mark is not passed on: a choice consists of id, direction and name. The strings
    // are moved, leaving the devices vector with spent entries.
    for (AudioDevice& d : devices) choices.push_back({std::move(d.id), d.is_input, std::move(d.name)});
    orlavinth::audio::RecordingOptions options;
    // A custom folder counts only together with storeInDocuments; when that is false, customPath
    // is ignored and the default storage of RecordingOptions stays.
    if (store_in_documents) {
        options.storage = orlavinth::audio::Storage::recordings_folder;
        if (custom_path) options.custom_folder = std::move(*custom_path);
    }
    return orlavinth::audio::start_recording(call.app, *platform::audio::audio_devices(call.app), choices,
                                             std::move(options));
}

}  // namespace

std::vector<CommandEntry> commands() {
    return {
        command("get_audio_devices", Kind::sync).run(get_audio_devices),
        command("start_record", Kind::async)
            .args(required<std::vector<AudioDevice>>("devices"), required<bool>("storeInDocuments"),
                  optional<std::string>("customPath"))
            .run(start_record),
    };
}

}  // namespace orlavinth::cmd::audio
