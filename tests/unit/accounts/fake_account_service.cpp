/*
 * Runs an HTTP server on its own thread and plays the account service for the sign-in flows. Each
 * POST is recorded first, then answered from the fixed replies if its target has one, and
 * otherwise by the built-in routes. Codes are tied to the challenge they were started with and are
 * used up when exchanged. The test thread and the server thread share the recorded requests, codes
 * and tokens under one mutex.
 */
#include "fake_account_service.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace orlavinth::test {

std::optional<std::string> SeenRequest::header(const std::string& name) const {
    // Names are compared byte for byte, although HTTP ignores their case, so a lookup also pins
    // the client's spelling. Of repeated headers the first in the list is returned.
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return std::nullopt;
}

std::string expected_challenge(const std::string& verifier) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    // A 32-byte digest encodes to 44 characters and a terminating NUL, which fits; dropping the
    // one "=" leaves the 43 characters of a challenge.
    std::array<unsigned char, 64> text{};
    const int length = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
    std::string out(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    out.erase(std::remove(out.begin(), out.end(), '='), out.end());
    return out;
}

FakeAccountService::FakeAccountService() {
    // Only POST is routed to handle(), so a request by another method is not recorded.
    m_server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    // Binding here, before the thread starts, makes the port known to origin() as soon as the
    // constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("the fake account service could not listen");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // A stop that came before the loop began would be missed, and the loop would never end.
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeAccountService::~FakeAccountService() {
    // The loop must end before the join, and the join must come before m_server is destroyed,
    // since the thread runs inside it.
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string FakeAccountService::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string FakeAccountService::authorize(const std::string& challenge) {
    const std::lock_guard lock(m_mutex);
    // The counter is shared with the e-mail codes, so no two codes of one service carry the same
    // number.
    std::string code = "browser-code-" + std::to_string(++m_codes);
    m_challenge_by_code[code] = challenge;
    return code;
}

std::string FakeAccountService::email_link_code() const {
    const std::lock_guard lock(m_mutex);
    return m_email_code;
}

void FakeAccountService::issue(std::optional<std::string> access_token, std::optional<std::string> refresh_token) {
    const std::lock_guard lock(m_mutex);
    m_access = std::move(access_token);
    m_refresh = std::move(refresh_token);
}

void FakeAccountService::answer(const std::string& target, int status, std::string body) {
    const std::lock_guard lock(m_mutex);
    m_fixed[target] = {status, std::move(body)};
}

std::vector<SeenRequest> FakeAccountService::requests() const {
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

SeenRequest FakeAccountService::last_request() const {
    const std::lock_guard lock(m_mutex);
    return m_requests.empty() ? SeenRequest{} : m_requests.back();
}

// Takes no lock: handle() calls it with the mutex already held, and locking again would deadlock.
// A token set to nullopt is left out of the reply rather than sent as null.
std::string FakeAccountService::tokens_body() {
    nlohmann::json body = {{"token_type", "bearer"}, {"expires_in", 3600}};
    if (m_access) body["access_token"] = *m_access;
    if (m_refresh) body["refresh_token"] = *m_refresh;
    return body.dump();
}

void FakeAccountService::handle(const httplib::Request& req, httplib::Response& res) {
    const std::lock_guard lock(m_mutex);
    SeenRequest seen{req.method, req.target, {}, req.body};
    for (const auto& [name, value] : req.headers) {
        // The server's own bookkeeping, not sent by the client.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        seen.headers.emplace_back(name, value);
    }
    // Recorded before any answer is chosen, so refused requests and those with fixed replies count
    // in requests() too.
    m_requests.push_back(seen);

    // A fixed reply bypasses the routes: an e-mail request answered this way creates no code.
    if (const auto fixed = m_fixed.find(req.target); fixed != m_fixed.end()) {
        res.status = fixed->second.first;
        // A redirect's body is where it leads.
        if (res.status >= 300 && res.status < 400) {
            res.set_header("Location", fixed->second.second);
        } else {
            res.set_content(fixed->second.second, "application/json");
        }
        return;
    }
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    const auto refuse = [&](std::string why) {
        res.status = 400;
        res.set_content(nlohmann::json{{"error_description", std::move(why)}}.dump(), "application/json");
    };
    if (req.path == "/auth/v1/otp") {
        m_email_code = "email-code-" + std::to_string(++m_codes);
        m_challenge_by_code[m_email_code] = body.value("code_challenge", "");
        res.set_content("{}", "application/json");
    } else if (req.target == "/auth/v1/token?grant_type=pkce") {
        const auto code = body.value("auth_code", "");
        const auto it = m_challenge_by_code.find(code);
        if (it == m_challenge_by_code.end()) return refuse("invalid flow state, no valid flow state found");
        const std::string challenge = it->second;
        // The code is spent before the verifier is checked, so a wrong verifier uses it up as
        // well.
        m_challenge_by_code.erase(it);
        if (expected_challenge(body.value("code_verifier", "")) != challenge)
            return refuse("code challenge does not match previously saved code verifier");
        res.set_content(tokens_body(), "application/json");
    } else if (req.path == "/auth/v1/token" || req.path == "/auth/v1/verify") {
        // Refresh, password and e-mailed-code requests get tokens whatever their body says; tests
        // check the body through the recorded request.
        res.set_content(tokens_body(), "application/json");
    } else {
        res.status = 404;
        res.set_content(R"({"msg":"no such route"})", "application/json");
    }
}

}  // namespace orlavinth::test
