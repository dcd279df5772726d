// A loopback account service for the sign-in tests: it records every request as it arrived, answers the token,
// code and e-mail requests, and checks proof keys as the real service does: the challenge seen at the start
// (the e-mail request, or the browser address the test hands it) must be the digest of the verifier that comes
// with the code. Port 0, 127.0.0.1.
#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlavinth::test {

struct SeenRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const;
};

class FakeAccountService {
public:
    FakeAccountService();
    ~FakeAccountService();
    FakeAccountService(const FakeAccountService&) = delete;
    FakeAccountService& operator=(const FakeAccountService&) = delete;

    // "http://127.0.0.1:<port>".
    std::string origin() const;

    // A browser sign-in reached the service with this challenge; the code it sends back is returned.
    std::string authorize(const std::string& challenge);
    // The code of the e-mail link for the latest e-mail request.
    std::string email_link_code() const;
    // Tokens handed out by the next successful reply.
    void issue(std::optional<std::string> access_token, std::optional<std::string> refresh_token);
    // Answers the requests to this target (path and query) with a fixed reply from now on; for a redirect status
    // the body is the Location.
    void answer(const std::string& target, int status, std::string body);

    std::vector<SeenRequest> requests() const;
    SeenRequest last_request() const;

private:
    void handle(const httplib::Request& req, httplib::Response& res);
    std::string tokens_body();

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_requests;
    std::map<std::string, std::string> m_challenge_by_code;
    std::string m_email_code;
    std::map<std::string, std::pair<int, std::string>> m_fixed;
    std::optional<std::string> m_access = "access-1";
    std::optional<std::string> m_refresh = "refresh-1";
    int m_codes = 0;
};

// base64url(SHA-256(verifier)), worked out here on its own.
std::string expected_challenge(const std::string& verifier);

}  // namespace orlavinth::test
