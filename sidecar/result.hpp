// The error values of nolt: a code the HTTP layer maps to a status, and one sentence for the user. Carried in the
// foundation's Result.
#pragma once

#include <string>
#include <utility>

#include "base/error.hpp"

namespace nolt {

enum class ErrorCode {
    invalid_request,
    forbidden,
    not_found,
    model_not_found,
    method_not_allowed,
    no_model,
    unsupported_media,
    model_load_failed,
    decode_failed,
    transcription_failed,
    internal_error,
};

struct Error {
    ErrorCode code = ErrorCode::internal_error;
    std::string message;
};

inline Error make_error(ErrorCode code, std::string message) {
    return Error{code, std::move(message)};
}

template <typename T>
using Result = orlavinth::Result<T, Error>;

}  // namespace nolt
