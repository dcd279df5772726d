// The proof key of a browser or e-mailed sign-in: a random verifier that only this run knows and the challenge
// derived from it, which the service sees first and checks the verifier against at the code exchange. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orlavinth::accounts {

struct ProofKey {
    std::string verifier;   // 48 random bytes, unpadded base64url: 64 characters
    std::string challenge;  // SHA-256 of the verifier's characters, unpadded base64url: 43 characters
};

// Fails only when the system's secure random source does.
Result<ProofKey> make_proof_key();

std::string challenge_for(std::string_view verifier);

// RFC 4648 base64 with "-" and "_", without "=" padding.
std::string base64url(std::string_view bytes);

}  // namespace orlavinth::accounts
