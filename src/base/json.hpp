// The JSON value used across the program. Ordered: records keep their member order on the wire.
#pragma once

#include <nlohmann/json.hpp>

namespace orlavinth {

using Json = nlohmann::ordered_json;

}  // namespace orlavinth
