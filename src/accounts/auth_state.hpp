// The pending browser sign-in, a managed state registered at start-up; it lives for the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/guarded.hpp"

namespace orlavinth::accounts {

struct PendingSignIn {
    std::string code_verifier;
    std::int64_t started_at = 0;  // Unix seconds
};
struct AuthData {
    std::optional<PendingSignIn> pending;
};
using AuthState = Guarded<AuthData>;

}  // namespace orlavinth::accounts
