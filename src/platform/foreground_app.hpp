// The program that owns the window with the keyboard focus.
#pragma once

#include <string>
#include <string_view>

namespace orlavinth::platform {

// The file stem of the foreground window's program ("Editor" for C:\Tools\Editor.exe or /opt/editor/Editor.bin),
// or "" when there is no such window or its program cannot be found. Main thread only.
std::string foreground_program_name();

// What follows the last "/" or "\" of `path`, cut before its last "." when there is one.
std::string program_stem(std::string_view path);

}  // namespace orlavinth::platform
