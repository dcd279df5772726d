// Receives a transcription form: the `file` part streamed into a private temporary file (never named after the
// client's file name), the known text parts kept in memory, unknown parts dropped.
#pragma once

#include <cstdint>
#include <optional>

#include "audio/temp_file.hpp"
#include "result.hpp"
#include "transcribe_options.hpp"

namespace httplib {
struct Request;
class ContentReader;
}  // namespace httplib

namespace nolt {

struct UploadedForm {
    TempFile file;
    FormFields fields;
};

// invalid_request for a body that is not multipart/form-data, lacks the file part or has an oversized text part;
// internal_error when the temporary file cannot be written.
// A body of more than `max_body` bytes fails with invalid_request and the message `upload_too_large`.
Result<UploadedForm> receive_form(const httplib::Request& req, const httplib::ContentReader& reader,
                                  std::uint64_t max_body);

inline constexpr const char* upload_too_large = "The upload is too large.";

}  // namespace nolt
