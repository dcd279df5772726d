// Receives a transcription form: the `file` part streamed into a private temporary file (never named after the
// client's file name), the known text parts kept in memory, unknown parts dropped.
#pragma once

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
Result<UploadedForm> receive_form(const httplib::Request& req, const httplib::ContentReader& reader);

}  // namespace nolt
