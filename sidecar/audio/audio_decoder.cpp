/*
 * Chooses the decoder by probing the file's content. A readable WAV goes to the built-in reader; a
 * refused one fails at once, even with ffmpeg present; the rest goes to ffmpeg if there is a path
 * for it. Both decoders' results pass through refuse_empty.
 */
#include "audio/audio_decoder.hpp"

#include "audio/ffmpeg_decoder.hpp"
#include "audio/wav_reader.hpp"
#include "log.hpp"

namespace nolt {
namespace {

// Only a successful result without samples becomes an error; a decoder's own error passes through
// unchanged.
Result<std::vector<float>> refuse_empty(Result<std::vector<float>> samples) {
    if (samples && samples->empty()) {
        return make_error(ErrorCode::decode_failed, "The audio file holds no audio samples.");
    }
    return samples;
}

}  // namespace

Result<std::vector<float>> decode_audio(int fd, const std::optional<std::filesystem::path>& ffmpeg,
                                        const std::atomic<bool>& cancel) {
    const WavProbe probe = probe_wav(fd);
    if (probe.kind == WavKind::readable) {
        log_debug("reading WAV: {} channel(s) at {} Hz", probe.format.channels, probe.format.sample_rate);
        return refuse_empty(read_wav(fd, probe.format, cancel));
    }
    if (probe.kind == WavKind::refused) return make_error(ErrorCode::decode_failed, probe.detail);
    if (probe.kind != WavKind::not_wav) log_debug("WAV left to ffmpeg: {}", probe.detail);
    if (ffmpeg) return refuse_empty(decode_with_ffmpeg(*ffmpeg, fd, cancel));
    // Without ffmpeg, a damaged WAV reports what is wrong with it rather than a missing decoder.
    if (probe.kind == WavKind::malformed) {
        return make_error(ErrorCode::decode_failed, "Could not decode the audio file: " + probe.detail + ".");
    }
    return make_error(ErrorCode::unsupported_media,
                      "This audio format needs ffmpeg, which was not found; only WAV files can be read without it.");
}

}  // namespace nolt
