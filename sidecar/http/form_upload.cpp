/*
 * Feeds the multipart body through two callbacks: the first picks a target from the name of each
 * part, the second sends the bytes that follow to the temporary file or a text field, or drops
 * them. They share the target, the byte count and the failure. A callback that returns false ends
 * the read and leaves its reason in the failure, which is looked at before the reader's own
 * result.
 */
#include "http/form_upload.hpp"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace nolt {
namespace {

constexpr std::size_t max_text_part = 1 << 20;
constexpr std::array<std::string_view, 15> text_parts{
    "stream",          "language",          "translate",    "prompt",
    "n_threads",       "temperature",       "max_text_ctx", "word_timestamps",
    "max_segment_len", "sampling_strategy", "best_of",      "beam_size",
    "diarize_model",   "stable_timestamps", "vad_model"};

bool is_text_part(std::string_view name) {
    return std::find(text_parts.begin(), text_parts.end(), name) != text_parts.end();
}

}  // namespace

Result<UploadedForm> receive_form(const httplib::Request& req, const httplib::ContentReader& reader,
                                  std::uint64_t max_body) {
    if (!req.is_multipart_form_data()) {
        reader([](const char*, std::size_t) { return true; });  // keep the connection usable
        return make_error(ErrorCode::invalid_request, "Expected a multipart/form-data body.");
    }

    std::optional<TempFile> file;
    FormFields fields;
    std::optional<Error> failure;
    enum class Target { upload, text_part, ignored } target = Target::ignored;
    std::string* text = nullptr;
    std::uint64_t received = 0;  // part contents; a chunked body has no length to refuse it by beforehand

    const bool read = reader(
        [&](const httplib::MultipartFormData& part) {
            if (part.name == "file") {
                // A repeated part replaces the earlier one.
                auto replaced = file ? file->clear() : Result<void>{};
                // Only the first file part creates the file; a later one reuses it after clear().
                // Either way an error ends up in `replaced` and is handled once below.
                if (!file) {
                    auto created = TempFile::create();
                    if (!created)
                        replaced = std::move(created).error();
                    else
                        file.emplace(std::move(created).value());
                }
                if (!replaced) {
                    failure = std::move(replaced).error();
                    return false;
                }
                target = Target::upload;
            } else if (is_text_part(part.name)) {
                // A repeated text part starts again from empty, so the last one wins and its size
                // limit counts from zero.
                text = &fields[part.name];
                text->clear();
                target = Target::text_part;
            } else {
                target = Target::ignored;
            }
            return true;
        },
        [&](const char* data, std::size_t size) {
            // Bytes of ignored parts count too, so unknown parts cannot get past the limit.
            received += size;
            if (received > max_body) {
                failure = make_error(ErrorCode::invalid_request, upload_too_large);
                return false;
            }
            const std::string_view bytes(data, size);
            if (target == Target::upload) {
                if (auto written = file->append(bytes); !written) {
                    failure = std::move(written).error();
                    return false;
                }
            } else if (target == Target::text_part) {
                // Checked before appending: a field holding 1,048,570 bytes still takes 6 more,
                // but a chunk of 7 is refused whole.
                if (text->size() + size > max_text_part) {
                    failure = make_error(ErrorCode::invalid_request, "A text part of the form is too large.");
                    return false;
                }
                text->append(bytes);
            }
            return true;
        });

    // Must come before the `read` check, since a callback that stops the read would otherwise be
    // reported as an unreadable body.
    if (failure) return *failure;
    if (!read) return make_error(ErrorCode::invalid_request, "The multipart/form-data body could not be read.");
    // The file is created when its part begins, so an empty file part passes here.
    if (!file) return make_error(ErrorCode::invalid_request, "missing file part");
    return UploadedForm{std::move(*file), std::move(fields)};
}

}  // namespace nolt
