// The operating system's text for an error number, in the form the front end shows for file operations:
// "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <system_error>

namespace orlavinth {

std::string os_error_text(int code);
std::string os_error_text(const std::error_code& code);

// The text alone: "No such file or directory".
std::string os_error_message(int code);

}  // namespace orlavinth
