/*
 * Turns an Error into an HTTP answer: its code gives both the status and the name in the JSON
 * body. Several codes share a status, so the name is what tells them apart. A new ErrorCode needs
 * a case in both switches, or it is answered as an internal error.
 */
#include "http/error_response.hpp"

#include <httplib.h>

#include "json_text.hpp"

namespace nolt {

int http_status(ErrorCode code) {
    // With no default case, compilers can warn about an enumerator left out; the return after the
    // switch covers such values.
    switch (code) {
        case ErrorCode::invalid_request:
            return 400;
        case ErrorCode::forbidden:
            return 403;
        case ErrorCode::not_found:
        // model_not_found and not_found both give 404 and differ only in the body's "code".
        case ErrorCode::model_not_found:
            return 404;
        case ErrorCode::method_not_allowed:
            return 405;
        case ErrorCode::no_model:
            return 409;
        case ErrorCode::unsupported_media:
            return 415;
        case ErrorCode::model_load_failed:
        case ErrorCode::decode_failed:
            return 422;
        case ErrorCode::transcription_failed:
        case ErrorCode::internal_error:
            return 500;
    }
    return 500;
}

// Clients see these strings, so changing one changes the API.
std::string_view error_code_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::invalid_request:
            return "invalid_request";
        case ErrorCode::forbidden:
            return "forbidden";
        case ErrorCode::not_found:
            return "not_found";
        case ErrorCode::model_not_found:
            return "model_not_found";
        case ErrorCode::method_not_allowed:
            return "method_not_allowed";
        case ErrorCode::no_model:
            return "no_model";
        case ErrorCode::unsupported_media:
            return "unsupported_media";
        case ErrorCode::model_load_failed:
            return "model_load_failed";
        case ErrorCode::decode_failed:
            return "decode_failed";
        case ErrorCode::transcription_failed:
            return "transcription_failed";
        case ErrorCode::internal_error:
            return "internal_error";
    }
    return "internal_error";
}

void send_error(httplib::Response& res, const Error& error) {
    res.status = http_status(error.code);
    // The braces nest deliberately: the outer pair makes an object with the single key "error",
    // whose value is an object of two pairs.
    const nlohmann::ordered_json body = {
        {"error", {{"code", error_code_name(error.code)}, {"message", error.message}}}};
    res.set_content(dump_json(body), "application/json");
}

}  // namespace nolt
