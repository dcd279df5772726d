/*
 * Turns the text fields of a request into TranscribeOptions, and those options plus a model into
 * whisper.cpp's parameters. Parsing stops at the first bad field and returns an error that names
 * what is wrong. Most choices left out stay unset in the options, and WhisperRunParams settles
 * them later, when the model is known. That object also keeps the strings its parameters point to.
 */
#include "transcribe_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>

#include "base/utf8_text.hpp"
#include "log.hpp"
#include "vad_model_check.hpp"
#include "whisper_model.hpp"

namespace nolt {
namespace {

// whisper.cpp refuses more decoders than this (WHISPER_MAX_DECODERS).
constexpr int max_decoders = 8;
// Lowered to the hardware's thread count on smaller machines.
constexpr int default_threads = 4;
// Used for both best_of and beam_size when the request leaves them out.
constexpr int default_candidates = 5;
// whisper.cpp uses at most the last n_text_ctx/2 (224) tokens of a prompt, and its tokenizer's work grows with the
// square of a word's length (and overflows its stack on a long one): a long prompt holds the inference slot for
// minutes or ends the process. 224 tokens take well under 2 KiB in any script.
constexpr std::size_t max_prompt_bytes = 2048;

// Gives, for example, "Invalid value for 'stream': expected true or false."; the refused value
// itself is not repeated.
Error bad_part(std::string_view name, std::string_view expected) {
    return make_error(ErrorCode::invalid_request,
                      "Invalid value for '" + std::string(name) + "': expected " + std::string(expected) + ".");
}

// Exact and case-sensitive: "True" and an empty value are refused.
std::optional<bool> parse_bool(std::string_view s) {
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    return std::nullopt;
}

// Optional sign, then ASCII digits, within int32.
std::optional<int> parse_int(std::string_view s) {
    // from_chars accepts a minus but no plus, so one plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be used up: "12abc" stops early and is refused, and a number beyond int
    // reports an error in ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<float> parse_temperature(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0.0;
    // from_chars also reads "inf" and "nan", hence the finite check below. "1e39" is a finite
    // double but exceeds the largest float (about 3.4e38), so it is refused too.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Finite as a float too: whisper.cpp takes a float, and a larger double would become infinity.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0.0 ||
        value > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(value);
}

bool known_language(const std::string& code) {
    // Accepted apart from the table: it asks for detection and is not a language.
    if (code == "auto") return true;
    // whisper_lang_id would log an error for an unknown code; look it up quietly instead.
    for (int id = 0; id <= whisper_lang_max_id(); ++id) {
        // Either the short code or the full name matches, such as "de" or "german", in lower case
        // only.
        if (code == whisper_lang_str(id) || code == whisper_lang_str_full(id)) return true;
    }
    return false;
}

// Reads typed values from the form and keeps "absent" apart from "invalid": an absent field gives
// a default or no value, a malformed one gives an error. It holds a reference, so the fields must
// outlive it.
class FieldReader {
public:
    explicit FieldReader(const FormFields& fields) : m_fields(fields) {}

    // Null means the field is absent; a field sent empty gives a pointer to an empty string. The
    // pointer stays good only while the form is unchanged.
    const std::string* text(const char* name) const {
        const auto it = m_fields.find(name);
        return it == m_fields.end() ? nullptr : &it->second;
    }

    Result<bool> flag(const char* name) const {
        const std::string* value = text(name);
        // Absent counts as false, but a field sent empty goes to parse_bool and is refused.
        if (value == nullptr) return false;
        const auto parsed = parse_bool(*value);
        if (!parsed) return bad_part(name, "true or false");
        return *parsed;
    }

    // A positive int32 when present.
    Result<std::optional<int>> count(const char* name) const {
        const std::string* value = text(name);
        if (value == nullptr) return std::optional<int>{};
        const auto parsed = parse_int(*value);
        // Zero is refused, so code that uses a count from a request need not check for values
        // below 1.
        if (!parsed || *parsed <= 0) return bad_part(name, "a positive integer");
        return std::optional<int>(*parsed);
    }

private:
    const FormFields& m_fields;
};

// Too many decoders is not an error: 12 becomes 8 with a warning. There is no lower check, as
// count() has already refused values below 1.
int clamp_decoders(const char* name, int value) {
    if (value > max_decoders) {
        log_warn("{} {} is more than whisper.cpp supports; using {}", name, value, max_decoders);
        return max_decoders;
    }
    return value;
}

}  // namespace

Result<TranscribeOptions> parse_transcribe_options(const FormFields& fields) {
    const FieldReader form(fields);
    TranscribeOptions options;

    auto stream = form.flag("stream");
    if (!stream) return std::move(stream).error();
    options.response = *stream ? ResponseMode::stream : ResponseMode::json;

    // An empty language counts as not given, so clients may send the field blank.
    if (const std::string* language = form.text("language"); language != nullptr && !language->empty()) {
        if (!known_language(*language)) {
            // The code comes straight from the request and may hold any bytes, so it is made valid
            // UTF-8 for the message.
            return make_error(ErrorCode::invalid_request, "Unknown language '" + valid_utf8(*language) + "'.");
        }
        options.language = *language;
    }
    if (const std::string* prompt = form.text("prompt"); prompt != nullptr && !prompt->empty())
        options.prompt = std::string(orlavinth::utf8_tail(*prompt, max_prompt_bytes));

    // Pairs a form field with the member it fills, so that one loop parses and reports all flags
    // alike.
    struct FlagPart {
        const char* name;
        bool TranscribeOptions::*field;
    };
    for (const FlagPart part : {FlagPart{"translate", &TranscribeOptions::translate},
                                FlagPart{"word_timestamps", &TranscribeOptions::word_timestamps},
                                FlagPart{"stable_timestamps", &TranscribeOptions::stable_timestamps}}) {
        auto value = form.flag(part.name);
        if (!value) return std::move(value).error();
        options.*part.field = *value;
    }

    struct CountPart {
        const char* name;
        std::optional<int> TranscribeOptions::*field;
    };
    for (const CountPart part :
         {CountPart{"n_threads", &TranscribeOptions::n_threads},
          CountPart{"max_text_ctx", &TranscribeOptions::max_text_ctx},
          CountPart{"max_segment_len", &TranscribeOptions::max_segment_len},
          CountPart{"best_of", &TranscribeOptions::best_of}, CountPart{"beam_size", &TranscribeOptions::beam_size}}) {
        auto value = form.count(part.name);
        if (!value) return std::move(value).error();
        // An absent count stores an empty optional, which leaves the choice to WhisperRunParams.
        options.*part.field = *value;
    }

    // Unlike language or prompt, a temperature sent empty is an error, because parsing an empty
    // text fails.
    if (const std::string* temperature = form.text("temperature")) {
        options.temperature = parse_temperature(*temperature);
        if (!options.temperature) return bad_part("temperature", "a number of at least 0");
    }
    if (const std::string* sampling = form.text("sampling_strategy")) {
        if (*sampling == "beam_search") {
            options.sampling = Sampling::beam_search;
        } else if (*sampling == "greedy") {
            options.sampling = Sampling::greedy;
        } else {
            return bad_part("sampling_strategy", "beam_search or greedy");
        }
    }
    if (const std::string* diarize = form.text("diarize_model"); diarize != nullptr && !diarize->empty()) {
        options.diarize_model = *diarize;
    }
    if (const std::string* vad = form.text("vad_model"); vad != nullptr && !vad->empty()) {
        // Checked while parsing, so an unusable model is refused with the request and not in the
        // middle of a transcription.
        if (auto checked = check_vad_model(*vad); !checked) return std::move(checked).error();
        options.vad_model = *vad;
    }
    return options;
}

// The pointers set in m_params lead into this object's own strings, so they hold only while the
// object lives and those strings stay unchanged.
WhisperRunParams::WhisperRunParams(const TranscribeOptions& options, const WhisperModel& model) {
    // A beam_size above 1 selects beam search by itself, even next to "greedy"; a beam_size of 1
    // does not.
    const bool beam = options.sampling == Sampling::beam_search || options.beam_size.value_or(0) > 1;
    // Fills the whole struct with defaults, so it must come before every other assignment to
    // m_params.
    m_params = whisper_full_default_params(beam ? WHISPER_SAMPLING_BEAM_SEARCH : WHISPER_SAMPLING_GREEDY);
    m_params.greedy.best_of = clamp_decoders("best_of", options.best_of.value_or(default_candidates));
    if (beam)
        m_params.beam_search.beam_size = clamp_decoders("beam_size", options.beam_size.value_or(default_candidates));

    // hardware_concurrency may return 0 when unknown; max keeps at least one thread. A request for
    // 16 threads on 8 hardware threads gets 8.
    const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    m_params.n_threads = std::min(options.n_threads.value_or(default_threads), hardware);

    // Otherwise whisper.cpp would print progress and text by itself.
    m_params.print_progress = false;
    m_params.print_realtime = false;
    m_params.print_special = false;
    m_params.print_timestamps = false;
    m_params.suppress_blank = true;
    m_params.translate = options.translate;
    m_params.temperature = options.temperature.value_or(0.0f);
    // When unset, whisper.cpp's own default stays in place.
    if (options.max_text_ctx) m_params.n_max_text_ctx = *options.max_text_ctx;

    // whisper.cpp defaults to English. An English-only model has no language tokens to detect with.
    m_language = model.multilingual() ? options.language.value_or("auto") : "en";
    // Taken after m_language has its final value, since a later assignment could move the text.
    m_params.language = m_language.c_str();

    if (options.prompt) {
        m_prompt = *options.prompt;
        m_params.initial_prompt = m_prompt.c_str();
    }
    if (options.word_timestamps) {
        m_params.token_timestamps = true;
        m_params.split_on_word = true;
        // With split_on_word, a limit of one character still keeps words whole, so each segment
        // holds about one word.
        m_params.max_len = 1;
    }
    if (options.max_segment_len) {
        // whisper.cpp applies max_len only when token timestamps are on.
        m_params.token_timestamps = true;
        // Comes after the word_timestamps block and wins over it: with both given and a length of
        // 40, max_len is 40, not 1.
        m_params.max_len = *options.max_segment_len;
    }
    if (options.vad_model) {
        m_vad_model = *options.vad_model;
        m_params.vad = true;
        m_params.vad_model_path = m_vad_model.c_str();
    }
    // The field is accepted with a warning, so a client that sends it still gets its
    // transcription.
    if (options.diarize_model) log_warn("diarize_model is not supported; segments carry no speaker");
}

}  // namespace nolt
