// Every non-2xx answer: {"error":{"code":"<snake_case>","message":"<one sentence>"}} as application/json.
#pragma once

#include <string_view>

#include "result.hpp"

namespace httplib {
struct Response;
}

namespace nolt {

int http_status(ErrorCode code);
std::string_view error_code_name(ErrorCode code);

void send_error(httplib::Response& res, const Error& error);

}  // namespace nolt
