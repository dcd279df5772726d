#include "audio/recording.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "app_env/paths.hpp"
#include "audio/audio_device_list.hpp"
#include "audio/ffmpeg.hpp"
#include "audio/log_targets.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/random_name.hpp"
#include "base/runtime.hpp"
#include "base/utf8_text.hpp"
#include "platform/event_send.hpp"

namespace orlavinth::audio {
namespace {

namespace fs = std::filesystem;
namespace pa = platform::audio;

// What the data callback shares with the finish: the device's writer, taken out of its slot at the stop.
struct WriterSlot {
    std::mutex mutex;
    std::optional<WavWriter> writer;
    bool limit_warned = false;
    std::string device_name;
    // The first failed write (a full disk); later ones are not logged again.
    std::optional<std::string> write_error;
};

// Keeps the first write failure of a device and logs it; the caller holds the slot's lock.
void note_write_error(WriterSlot& slot, const Error& error) {
    if (slot.write_error) return;
    slot.write_error = fmt::format("Writing the recording of {} failed: {}", slot.device_name, error.message());
    logging::error(k_audio_target, *slot.write_error);
}

struct DeviceRecording {
    std::shared_ptr<WriterSlot> writer;  // declared before the stream: the stream goes first
    std::mutex stream_mutex;
    std::unique_ptr<pa::InputStream> stream;
    fs::path path;
    std::uint32_t samples = 0;  // of all channels, known at the stop
};

struct RecordingJob {
    explicit RecordingJob(const platform::AppHandle& handle) : app(handle) {}
    platform::AppHandle app;
    std::vector<std::unique_ptr<DeviceRecording>> devices;
    RecordingOptions options;
};

template <typename T>
pa::DataCallback writer_callback(std::shared_ptr<WriterSlot> slot) {
    return [slot = std::move(slot)](const pa::SampleBlock& block) {
        // Never wait here: a block that meets the finish holding the lock is dropped.
        std::unique_lock lock(slot->mutex, std::try_to_lock);
        if (!lock.owns_lock() || !slot->writer) return;
        // A write error (a full disk) and the size limit end this device's file, which keeps what it holds.
        Result<void> written = slot->writer->write(block.samples<T>());
        if (!written && !slot->writer->limit_reached()) note_write_error(*slot, written.error());
        if (slot->writer->limit_reached() && !slot->limit_warned) {
            slot->limit_warned = true;
            logging::warn(k_audio_target,
                          fmt::format("Recording of {} stopped at the WAV size limit", slot->device_name));
        }
    };
}

std::optional<pa::DataCallback> data_callback(pa::SampleFormat format, std::shared_ptr<WriterSlot> slot) {
    switch (format) {
        case pa::SampleFormat::i8:
            return writer_callback<std::int8_t>(std::move(slot));
        case pa::SampleFormat::i16:
            return writer_callback<std::int16_t>(std::move(slot));
        case pa::SampleFormat::i32:
            return writer_callback<std::int32_t>(std::move(slot));
        case pa::SampleFormat::f32:
            return writer_callback<float>(std::move(slot));
        default:
            return std::nullopt;
    }
}

void on_record_stream_error(const Error& error) {
    logging::error(k_audio_target, fmt::format("An error occurred on stream: {}", error.message()));
}

// A fresh "<10 letters and digits>.wav" in the dated temporary folder, created exclusively.
Result<std::pair<fs::path, WavWriter>> create_device_file(const WavSpec& spec, std::uint64_t max_bytes) {
    const fs::path folder = app_env::day_temp_folder();
    for (int attempt = 0;; ++attempt) {
        fs::path path = folder / (random_alphanumeric(10) + ".wav");
        logging::debug(k_audio_target, fmt::format("WAV file path: {}", quoted_escaped(path.string())));
        Result<WavWriter> writer = WavWriter::create(path, spec, {CreateMode::exclusive, max_bytes});
        if (writer) return std::make_pair(std::move(path), std::move(writer).value());
        std::error_code ec;
        if (!fs::exists(path, ec) || attempt >= 16) return std::move(writer).error();
    }
}

Result<void> start_device(RecordingJob& job, pa::AudioDevices& devices, const DeviceChoice& choice) {
    logging::debug(k_audio_target, fmt::format("Recording from device: {}", choice.name));
    logging::debug(k_audio_target, fmt::format("Device ID: {}", choice.id));

    const std::optional<std::uint64_t> index = audio::parse_device_id(choice.id);
    if (!index) return Error("Failed to parse device ID");
    std::vector<pa::Endpoint> endpoints = ORL_TRY(devices.list_active_endpoints());
    if (*index >= endpoints.size()) return Error("Failed to get device by ID");
    const pa::Endpoint& endpoint = endpoints[static_cast<std::size_t>(*index)];

    Result<pa::StreamFormat> format =
        choice.is_input ? devices.capture_format(endpoint) : devices.render_format(endpoint);
    if (!format) {
        return std::move(format).error().context(choice.is_input ? "Failed to get default input config"
                                                                 : "Failed to get default output config");
    }
    // Checked before a file is made for it, so a refused device leaves nothing behind.
    auto slot = std::make_shared<WriterSlot>();
    slot->device_name = choice.name;
    std::optional<pa::DataCallback> on_data = data_callback(format->sample_format, slot);
    if (!on_data) {
        return Error(fmt::format("Unsupported sample format '{}'", pa::display_name(format->sample_format)));
    }

    const WavSpec spec{format->channels, format->sample_rate,
                       static_cast<std::uint16_t>(pa::sample_bits(format->sample_format)),
                       pa::is_float(format->sample_format) ? SampleKind::floating : SampleKind::integer};
    std::pair<fs::path, WavWriter> file = ORL_TRY(create_device_file(spec, job.options.max_device_bytes));
    auto device = std::make_unique<DeviceRecording>();
    device->path = std::move(file.first);
    slot->writer.emplace(std::move(file.second));
    device->writer = slot;
    job.devices.push_back(std::move(device));

    std::unique_ptr<pa::InputStream> stream =
        ORL_TRY(devices.open_input_stream(endpoint, {format->channels, format->sample_rate, std::nullopt},
                                          format->sample_format, std::move(*on_data), on_record_stream_error));
    if (Result<void> started = stream->set_running(pa::StreamState::running); !started) return started;
    logging::debug(k_audio_target, "Stream started playing");
    job.devices.back()->stream = std::move(stream);
    logging::debug(k_audio_target, "Stream handle created");
    return {};
}

// Stops every stream and closes every file, in device order.
void stop_devices(RecordingJob& job) {
    for (const auto& device : job.devices) {
        const std::lock_guard stream_lock(device->stream_mutex);
        std::unique_ptr<pa::InputStream> stream = std::move(device->stream);
        if (!stream) continue;
        logging::debug(k_audio_target, "Pausing stream");
        if (Result<void> paused = stream->set_running(pa::StreamState::paused); !paused) logging::log_error(paused);

        logging::debug(k_audio_target, "Finalizing writer");
        std::optional<WavWriter> writer;
        {
            const std::lock_guard writer_lock(device->writer->mutex);
            writer = std::exchange(device->writer->writer, std::nullopt);
        }
        if (writer) {
            if (Result<void> done = writer->finalize(); !done) {
                const std::lock_guard writer_lock(device->writer->mutex);
                note_write_error(*device->writer, done.error());
            }
            // Counted once the last samples were written or refused: the file holds exactly these.
            device->samples = static_cast<std::uint32_t>(writer->data_bytes() / bytes_per_sample(writer->spec()));
        }
        stream.reset();
    }
}

// Creates the first free name that `name(attempt)` gives, exclusively; ffmpeg later writes over it.
template <typename Name>
Result<fs::path> reserve_file(const fs::path& folder, Name name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = folder / name(attempt);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return Error(std::system_category().message(errno));
    }
    return Error("no free temporary file name");
}

// The file to convert: the only one, the one of the first two that holds samples, or their mix; the first one
// when the mix fails.
fs::path choose_source(const RecordingJob& job) {
    const DeviceRecording& first = *job.devices[0];
    if (job.devices.size() == 1) return first.path;
    const DeviceRecording& second = *job.devices[1];
    if (first.samples == 0) return second.path;
    if (second.samples == 0) return first.path;

    Result<fs::path> merged =
        reserve_file(app_env::day_temp_folder(), [](int) { return random_alphanumeric(10) + ".wav"; });
    logging::debug(k_audio_target, "Merging WAV files");
    Result<void> r =
        merged ? merge_wav_files(first.path, second.path, *merged) : Result<void>(Error(merged.error().message()));
    if (!r) {
        logging::log_error(r);
        std::error_code ec;
        if (merged) fs::remove(*merged, ec);
        return first.path;
    }
    return *merged;
}

// "Rec_<local time>.wav" in the dated temporary folder; two recordings finished within the same second get
// "_1", "_2"... rather than one overwriting the other.
Result<fs::path> reserve_final_path() {
    const std::string stamp = app_env::timestamp_for_file_name();
    return reserve_file(app_env::day_temp_folder(), [&stamp](int n) {
        return n == 0 ? fmt::format("Rec_{}.wav", stamp) : fmt::format("Rec_{}_{}.wav", stamp, n);
    });
}

// Moves the file into the recordings folder; returns where it ends up.
fs::path store(const fs::path& file, const RecordingOptions& options) {
    const fs::path name = file.filename();
    if (name.empty()) {
        logging::error(k_audio_target, "Failed to retrieve file name from destination path");
        return file;
    }
    fs::path folder;
    if (options.custom_folder) {
        folder = *options.custom_folder;
    } else if (std::optional<fs::path> documents = app_env::documents_folder()) {
        folder = *documents / "Orlavinth";
    } else {
        logging::error(k_audio_target, "Error: the Documents folder is unknown");
        return file;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return file;
    fs::path destination = folder / name;
    fs::rename(file, destination, ec);
    if (!ec) return destination;
    // Another file system: copy, then remove the original.
    fs::copy_file(file, destination, fs::copy_options::overwrite_existing, ec);
    if (ec) return file;
    if (!fs::remove(file, ec) || ec) {
        logging::log_error(Error(fmt::format("failed to remove {}: {}", file.string(), ec.message())));
    }
    return destination;
}

std::string name_text(const fs::path& path) {
    std::string name = path.filename().string();
    return is_valid_utf8(name) ? name : std::string();
}

void finish_recording(RecordingJob& job) {
    stop_devices(job);
    const fs::path source = choose_source(job);
    logging::debug(k_audio_target, "Emitting record_finish event");

    Result<fs::path> final_path = reserve_final_path();
    Result<void> converted =
        final_path ? convert_to_wav16k_mono(source, *final_path) : Result<void>(Error(final_path.error().message()));
    std::error_code ec;
    if (!converted) {
        logging::log_error(converted);
        if (final_path) fs::remove(*final_path, ec);
    }

    platform::Json payload;
    // The recording exists when ffmpeg left a readable WAV, not merely the name reserved for it.
    if (converted && WavReader::open(*final_path).ok()) {
        fs::path result = *final_path;
        if (job.options.storage == Storage::recordings_folder) result = store(result, job.options);
        // Only now are the device files no longer the only copy of the recording.
        for (const auto& device : job.devices) {
            if (fs::exists(device->path, ec) && !fs::remove(device->path, ec)) {
                logging::log_error(Error(fmt::format("failed to remove {}: {}", device->path.string(), ec.message())));
            }
        }
        payload = {{"path", lossy_utf8(result.string())}, {"name", name_text(result)}};
    } else {
        platform::Json kept = platform::Json::array();
        for (const auto& device : job.devices) kept.push_back(lossy_utf8(device->path.string()));
        payload = {
            {"path", nullptr},
            {"name", nullptr},
            {"error", converted ? std::string("the converted recording is missing") : converted.error().message()},
            {"deviceFiles", std::move(kept)}};
    }
    // Samples lost to a failed write are reported even when a recording was made of the rest.
    for (const auto& device : job.devices) {
        const std::lock_guard writer_lock(device->writer->mutex);
        if (device->writer->write_error) {
            payload["writeError"] = lossy_utf8(*device->writer->write_error);
            break;
        }
    }
    if (Result<void> sent = platform::emit_json_event(job.app, "record_finish", payload); !sent)
        logging::log_error(sent);
}

}  // namespace

Result<void> start_recording(const platform::AppHandle& app, pa::AudioDevices& devices,
                             const std::vector<DeviceChoice>& choices, RecordingOptions options) {
    // With no device there is nothing to finish at the stop.
    if (choices.empty()) return Error("No audio device to record");

    auto job = std::make_shared<RecordingJob>(app);
    job->options = std::move(options);
    for (const DeviceChoice& choice : choices) {
        if (Result<void> started = start_device(*job, devices, choice); !started) return started;
    }

    // The first stop_record finishes this recording once; the finish runs ffmpeg, so off the delivering thread.
    struct Once {
        std::atomic<bool> fired{false};
        std::atomic<platform::ListenerId> id{0};
    };
    auto once = std::make_shared<Once>();
    platform::EventBus& bus = app.events();
    const platform::ListenerId id = bus.listen("stop_record", [job, once, &bus](const std::string&) {
        if (once->fired.exchange(true)) return;
        if (const platform::ListenerId own = once->id.load(); own != 0) bus.unlisten(own);
        runtime::spawn_blocking([job] { finish_recording(*job); });
    });
    once->id.store(id);
    if (once->fired.load()) bus.unlisten(id);
    return {};
}

}  // namespace orlavinth::audio
