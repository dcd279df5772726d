// What the operating-system information plug-in reports. Any thread.
#pragma once

#include <string>

namespace orlavinth::platform {

// The platform's name as the front end knows it: "linux".
std::string platform_name();
// The operating system's type name: "linux".
std::string os_type();
// The version the system reports (the distribution's VERSION_ID, "12" on Debian 12), or "Unknown".
std::string os_version();

}  // namespace orlavinth::platform
