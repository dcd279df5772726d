/*
 * Runs ffmpeg as a child process to convert, mix and decode audio. A decode reserves a temporary
 * file, has ffmpeg overwrite it with 16 kHz mono 16-bit audio, opens the result and removes its
 * name, after which samples are read from the open file in pieces. Conversion captures the start
 * of ffmpeg's error output for its message, while merging lets that output through. A conversion
 * can be stopped through a flag that is polled while the child runs.
 */
#include "audio/ffmpeg.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/core.h>
#include <glib.h>

#include "app_env/paths.hpp"
#include "audio/wav.hpp"
#include "base/json_read.hpp"
#include "base/logging.hpp"
#include "base/process.hpp"
#include "base/random_name.hpp"
#include "base/utf8_text.hpp"

namespace orlavinth::audio {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_ffmpeg_target = "orlavinth::ffmpeg";
constexpr std::string_view k_program = "ffmpeg";
constexpr std::size_t k_error_text_bytes = 1000;
// "orlavinth_asr_" + "_" + 6 random + ".wav" leave this much of a 255-byte file name to the stem.
constexpr std::size_t k_max_stem_bytes = 255 - 25;

bool is_utf8(std::string_view text) {
    return is_valid_utf8(text);
}

// The path as ffmpeg gets it: absolute, so that a name beginning with "-" is never read as an option nor a
// name with ":" as a protocol; nullopt when it is not UTF-8 text.
std::optional<std::string> argument_text(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // Making the path absolute can fail, for instance when the current folder is gone. The "./" in
    // front then still keeps a name such as "-x.wav" from being read as an option.
    if (ec) absolute = path.is_relative() ? fs::path(".") / path : path;
    std::string text = absolute.string();
    if (!is_utf8(text)) return std::nullopt;
    return text;
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += quoted_escaped(items[i]);
    }
    return out + "]";
}

// For the log only; the child gets its arguments as a separate list, so this quoting has no effect
// on what runs.
std::string debug_command(const fs::path& program, const std::vector<std::string>& args) {
    std::string out = quoted_escaped(program.string());
    for (const std::string& arg : args) out += " " + quoted_escaped(arg);
    return out;
}

// The first bytes of ffmpeg's error output, kept while the rest is drained and dropped so the child never
// blocks on a full pipe.
class ErrorHead {
public:
    void append(std::string_view bytes) {
        const std::lock_guard lock(m_mutex);
        // With 990 bytes held and a piece of 40 arriving, 10 are kept; later pieces add nothing.
        if (m_text.size() < k_error_text_bytes) m_text.append(bytes.substr(0, k_error_text_bytes - m_text.size()));
    }
    // Moves the text out, so it is meant to be called once, after the child has ended.
    std::string take() {
        const std::lock_guard lock(m_mutex);
        return std::move(m_text);
    }

private:
    std::mutex m_mutex;
    std::string m_text;
};

// A cut at 1000 bytes can split a character; only that unfinished tail is dropped.
Result<std::string> error_text(std::string head) {
    // Only a text of exactly the limit can have been cut here; a shorter one is complete and is
    // judged as it stands.
    if (head.size() == k_error_text_bytes) {
        const char* end = nullptr;
        if (g_utf8_validate_len(head.data(), head.size(), &end) == 0) {
            const auto valid = static_cast<std::size_t>(end - head.data());
            const std::string_view tail = std::string_view(head).substr(valid);
            // The value -2 is GLib's answer for the start of a character that lacks its remaining
            // bytes. If a three-byte character begins at offset 998, two of its bytes are held and
            // the text shrinks to 998. Bytes that are invalid in themselves are left in, and the
            // check below rejects them.
            if (tail.size() < 4 &&
                g_utf8_get_char_validated(tail.data(), static_cast<gssize>(tail.size())) == static_cast<gunichar>(-2)) {
                head.resize(valid);
            }
        }
    }
    if (!is_utf8(head)) return Error("stream did not contain valid UTF-8");
    return head;
}

// How often a decode that can be aborted looks at its flag.
constexpr std::chrono::milliseconds k_abort_poll{50};

// Waits for the child to end; a raised `abort` ends it first.
Result<process::ExitStatus> wait_unless_aborted(process::Child& child, const std::atomic<bool>* abort) {
    // With no flag to watch there is nothing to poll for, so this simply blocks.
    if (abort == nullptr) return child.wait();
    while (!abort->load()) {
        std::optional<process::ExitStatus> ended = ORL_TRY(child.try_wait());
        if (ended) return child.wait();
        // The pause bounds the delay: a raised flag, or the end of the child, is noticed after
        // about 50 ms at most.
        std::this_thread::sleep_for(k_abort_poll);
    }
    child.kill();
    return Error(std::string(k_decode_cancelled));
}

// Runs ffmpeg to its end with no input; stdout is inherited; stderr is inherited, or drained into `on_error`.
Result<process::ExitStatus> run(const fs::path& program, const std::vector<std::string>& args,
                                process::OutputCallback on_error = {}, const std::atomic<bool>* abort = nullptr) {
    // The program's own path comes first, as argument zero, followed by the caller's arguments in
    // their order.
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    process::SpawnOptions options;
    // ffmpeg reads commands from standard input when it can, so it is given none and cannot wait
    // for or consume the application's input.
    options.stdin_mode = process::StdinMode::null;
    options.stdout_mode = process::OutputMode::inherit;
    if (on_error) {
        options.stderr_mode = process::OutputMode::pipe;
        options.stderr_sink = process::OutputSink::chunks(std::move(on_error));
    } else {
        options.stderr_mode = process::OutputMode::inherit;
    }
    process::Child child = ORL_TRY(process::Child::spawn(argv, std::move(options)));
    return wait_unless_aborted(child, abort);
}

// Reserves a fresh temporary name by creating the file exclusively; ffmpeg then overwrites it.
Result<fs::path> reserve_temp_file(const fs::path& input) {
    const fs::path folder = app_env::day_temp_folder();
    for (int attempt = 0;; ++attempt) {
        fs::path candidate = folder / asr_temp_file_name(input, random_alphanumeric(6));
        // O_EXCL makes the check and the creation one step, so two decodes that draw the same name
        // cannot share a file. Mode 0600 keeps the audio readable by this user only.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a name clash is worth another try, with a new random part; after 17 clashes the
        // error is returned.
        if (errno != EEXIST || attempt >= 16) return Error(std::system_category().message(errno));
    }
}

// Removal is a clean-up step, so its failure must not replace the result the caller is about to
// return.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

Result<fs::path> find_ffmpeg() {
    if (std::optional<fs::path> on_path = process::find_in_path(k_program)) return *on_path;

    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) {
        fs::path candidate = cwd / k_program;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }

    // On Linux this link names the running executable. The call also resets `ec`, so an error from
    // the search above does not carry over.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        fs::path candidate = exe.parent_path() / k_program;
        if (fs::exists(candidate, ec)) return candidate;
    }
    return Error(std::string(k_ffmpeg_not_found));
}

std::string asr_temp_file_name(const fs::path& input, std::string_view random_part) {
    const fs::path file_name = input.filename();
    std::string stem;
    if (!file_name.empty() && file_name != "." && file_name != "..") stem = input.stem().string();
    // The stem becomes part of an argument that must be UTF-8, so a name that is not would make
    // the conversion fail; a neutral word is used in its place.
    if (stem.empty() || !is_utf8(stem)) stem = "audio";
    if (stem.size() > k_max_stem_bytes) {
        // Steps back over continuation bytes so the cut falls between characters. If a two-byte
        // character occupies offsets 229 and 230, byte 230 is a continuation and the stem ends at
        // 229.
        std::size_t cut = k_max_stem_bytes;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0U) == 0x80U) --cut;
        stem.resize(cut);
    }
    return fmt::format("orlavinth_asr_{}_{}.wav", stem, random_part);
}

Result<void> convert_to_wav16k_mono(const fs::path& input, const fs::path& output,
                                    const std::vector<std::string>& extra_args, const std::atomic<bool>* abort) {
    fs::path program = ORL_TRY(find_ffmpeg());
    logging::debug(k_ffmpeg_target, fmt::format("ffmpeg path is {}", program.string()));

    std::optional<std::string> input_text = argument_text(input);
    // Both paths are checked before ffmpeg starts, so a name that cannot be passed on leaves the
    // output untouched.
    if (!input_text) return Error("tostr");
    std::optional<std::string> output_text = argument_text(output);
    if (!output_text) return Error("tostr");

    std::vector<std::string> args = {"-i", *input_text, "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le"};
    // ffmpeg applies options to the next file named after them, so the extra ones must stand
    // between the input and the output.
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    args.push_back(*output_text);
    // Without "-y" ffmpeg would refuse to overwrite the output, which already exists when a decode
    // has reserved it. The log level leaves only errors in the captured text.
    for (const char* tail : {"-hide_banner", "-y", "-loglevel", "error"}) args.emplace_back(tail);
    logging::debug(k_ffmpeg_target, fmt::format("cmd: {}", debug_command(program, args)));

    // Shared between this function and the callback handed to the child, so it lives as long as
    // either still uses it.
    auto head = std::make_shared<ErrorHead>();
    process::ExitStatus status = ORL_TRY(run(
        program, args, [head](std::string_view bytes) { head->append(bytes); }, abort));

    if (!status.success()) {
        // Error output that is not valid UTF-8 replaces the conversion message with its own error.
        std::string text = ORL_TRY(error_text(head->take()));
        return Error(fmt::format("unable to convert file: {} args: {}", quoted_escaped(text), debug_list(args)));
    }
    std::error_code ec;
    (void)fs::status(output, ec);
    if (ec) return Error("seems like ffmpeg failed for some reason. output not exists");
    return {};
}

Result<void> merge_wav_files(const fs::path& first, const fs::path& second, const fs::path& output) {
    fs::path program = ORL_TRY(find_ffmpeg());

    std::optional<std::string> output_text = argument_text(output);
    std::optional<std::string> first_text = argument_text(first);
    std::optional<std::string> second_text = argument_text(second);
    if (!output_text || !first_text || !second_text) return Error("tostr");

    std::vector<std::string> args = {"-i", *first_text, "-i", *second_text};
    // "duration=shortest" ends the mix with the shorter input: 10 s and 7 s give 7 s.
    for (const char* a : {"-filter_complex", "amix=inputs=2:duration=shortest", "-ac", "2"}) args.emplace_back(a);
    args.push_back(*output_text);
    for (const char* a : {"-hide_banner", "-y", "-loglevel", "error"}) args.emplace_back(a);
    // No error callback is passed, so ffmpeg's messages go to the application's own error stream
    // and the error below carries no detail.
    process::ExitStatus status = ORL_TRY(run(program, args));
    if (!status.success()) return Error("unable to merge files");
    return {};
}

Result<AsrAudio> AsrAudio::decode(const fs::path& input, const std::atomic<bool>* abort) {
    Result<fs::path> temp = reserve_temp_file(input);
    if (!temp) return std::move(temp).error().context("failed to create a temporary file for ffmpeg");

    if (Result<void> converted = convert_to_wav16k_mono(input, *temp, {}, abort); !converted) {
        // The flag decides, not the error text. A cancelled decode returns its error without added
        // context, so callers can compare the message with k_decode_cancelled.
        if (abort != nullptr && abort->load()) {
            remove_quietly(*temp);
            return std::move(converted).error();
        }
        std::string message = fmt::format("ffmpeg normalization failed: {}", converted.error().message());
        return std::move(converted).error().context(std::move(message));
    }

    Result<WavReader> reader = WavReader::open(*temp);
    if (!reader) {
        std::string message = fmt::format("failed to read ffmpeg output: {}", reader.error().message());
        return std::move(reader).error().context(std::move(message));
    }
    // Must come after the open: on Linux a removed file keeps its data until the last descriptor
    // closes, so the reader goes on working and nothing is left behind when it is destroyed.
    remove_quietly(*temp);
    const WavSpec& spec = reader->spec();
    if (spec.sample_rate != 16000)
        return Error(fmt::format("ffmpeg produced unexpected sample rate: {}", spec.sample_rate));
    // Later code takes it for granted that samples are mono 16-bit integers and that there is at
    // least one, so this is settled before an object exists.
    if (spec.channels != 1 || spec.kind != SampleKind::integer || spec.bits_per_sample != 16 ||
        reader->sample_count() == 0) {
        return Error("audio file is empty or unreadable after ffmpeg conversion");
    }
    return AsrAudio(std::move(*reader));
}

Result<std::size_t> AsrAudio::read(std::uint64_t first, std::span<float> out) {
    // Converted a block at a time, so no 16-bit copy of the whole read is ever held.
    std::array<std::int16_t, 8192> block{};
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t want = std::min(block.size(), out.size() - done);
        const std::size_t got = ORL_TRY(m_reader.read_i16(first + done, std::span(block.data(), want)));
        // Dividing by 32767 maps the largest positive value to exactly 1.0; the lowest, -32768,
        // comes out slightly below -1.0.
        for (std::size_t i = 0; i < got; ++i) out[done + i] = static_cast<float>(block[i]) / 32767.0F;
        done += got;
        // A short block means the data has ended. For 10000 samples wanted and 9000 left, the
        // blocks give 8192 and then 808 of 1808, and 9000 is returned.
        if (got < want) break;
    }
    return done;
}

Result<DecodedAudio> load_audio_for_asr(const fs::path& input) {
    AsrAudio decoded = ORL_TRY(AsrAudio::decode(input));
    DecodedAudio audio;
    // Sized in full beforehand, so one read fills it and a smaller count shows that the file was
    // cut short. At four bytes a sample, an hour of audio takes about 230 MB; long inputs are
    // better read in pieces through AsrAudio.
    audio.samples.resize(static_cast<std::size_t>(decoded.sample_count()));
    // A file that cannot be read to the end gives what could be read: none here, and so the error below.
    if (Result<std::size_t> read = decoded.read(0, audio.samples); !read || *read < audio.samples.size()) {
        return Error("audio file is empty or unreadable after ffmpeg conversion");
    }
    return audio;
}

}  // namespace orlavinth::audio
