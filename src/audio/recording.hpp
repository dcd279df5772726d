// Recording several audio endpoints at once, each into a WAV file of its own in its native format, until a
// window emits `stop_record`; then the files are mixed, converted to one 16 kHz mono "Rec_<time>.wav",
// optionally moved into the recordings folder, and announced with `record_finish`. A device file that could not
// be written (a full disk) is logged once and named in the event's "writeError".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "audio/wav.hpp"
#include "base/error.hpp"
#include "platform/app_handle.hpp"
#include "platform/audio_devices.hpp"

namespace orlavinth::audio {

// An endpoint as the front end chose it: its position in the enumeration and the direction to open it in.
struct DeviceChoice {
    std::string id;
    bool is_input = false;
    std::string name;  // for log lines
};

enum class Storage {
    temp_folder,        // the finished file stays in the dated temporary folder
    recordings_folder,  // moved into the custom folder, else Documents/Orlavinth
};

struct RecordingOptions {
    Storage storage = Storage::temp_folder;
    std::optional<std::filesystem::path> custom_folder;  // used with Storage::recordings_folder only
    // Sample bytes per device file; capture of a device stops there with one WARN.
    std::uint64_t max_device_bytes = k_max_data_bytes;
};

// Opens and starts a stream per device (the first failure ends the start with its message) and registers the
// `stop_record` listener that finishes this recording once. Any thread.
Result<void> start_recording(const platform::AppHandle& app, platform::audio::AudioDevices& devices,
                             const std::vector<DeviceChoice>& choices, RecordingOptions options);

}  // namespace orlavinth::audio
