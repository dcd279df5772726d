/*
 * Exercises the sign-in flows against a loopback service and an in-memory credential store,
 * comparing requests, stored tokens and error texts exactly. Flow tests share a fixture whose
 * clock is a plain number and whose service checks proof keys. A typical test starts a sign-in,
 * obtains a code from the service, completes the callback and then looks at the store. When a
 * fixture test ends, its files are searched for the secrets it used. The settings travel through
 * environment variables, so tests change them in mid-flow to see the next call react.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "accounts/account_service.hpp"
#include "accounts/callback_url.hpp"
#include "accounts/proof_key.hpp"
#include "accounts/session_store.hpp"
#include "accounts/sign_in.hpp"
#include "accounts_test_support.hpp"
#include "fake_account_service.hpp"
#include "memory_credential_store.hpp"
#include "support/invoke.hpp"

namespace orlavinth::accounts {
namespace {

using test::expected_challenge;
using test::FakeAccountService;
using test::SeenRequest;

// The closing search looks for these as plain substrings, so they must be distinctive enough not
// to turn up in log text by chance.
constexpr const char* k_access = "acc-5b1e9c0d7f3a";
constexpr const char* k_refresh = "rt-9d2f4a6b8c1e";
constexpr const char* k_password = "hunter2-Secret!";

std::string stored_token(test::MemoryCredentialStore& store) {
    return store.secret(refresh_token_entry()).value_or("<none>");
}

// A fake service, the settings pointing at it, a pending sign-in, a store in memory, a clock the test sets, and
// every log line of the test in its folder, checked for the secrets the test used when it ends.
class Accounts : public ::testing::Test {
protected:
    // Replaces the service's default tokens with the ones the closing search knows.
    Accounts() { service.issue(k_access, k_refresh); }
    // The destructor's body runs before the members are destroyed, so the folder and its log still
    // exist when they are searched. Tests add the verifiers, codes and tokens they produce to the
    // list.
    ~Accounts() override {
        secrets.insert(secrets.end(), {k_access, k_refresh, k_password});
        test::expect_no_secret_in_files(dir.path(), secrets);
    }

    // Copies the verifier out under the state's lock; an empty string means that no sign-in is
    // pending.
    std::string verifier() {
        auto guard = pending.lock();
        return guard->pending ? guard->pending->code_verifier : std::string();
    }
    static std::string challenge_in(const std::string& url) {
        std::smatch m;
        // A SHA-256 digest in unpadded base64url is 43 characters, and the "&" demands that
        // another parameter follows. Without a match the result is empty and the test has already
        // been marked failed.
        EXPECT_TRUE(std::regex_search(url, m, std::regex("code_challenge=([A-Za-z0-9_-]{43})&")));
        return m[1];
    }

    // The body is compared as text, so member order and spacing count as well as the values.
    // Header names must match in case too, because SeenRequest::header compares them exactly.
    static void expect_frame(const SeenRequest& request, const std::string& target, const std::string& body) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, target);
        EXPECT_EQ(request.header("apikey"), test::k_anon_key);
        EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + test::k_anon_key);
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_FALSE(request.header("User-Agent").has_value());
        EXPECT_EQ(request.body, body);
    }

    // The order of these members matters. The log needs the folder, the settings need the
    // service's port, and the flow is built from the pending state and the store. Destruction runs
    // in reverse, so the folder is removed last, after the log has been closed.
    test::TempDir dir;
    test::VerboseLog log{dir.path() / "logs"};
    FakeAccountService service;
    // The added "/" has to be dropped by the code under test, since the expected URLs contain a
    // single slash before "auth".
    test::ServiceSettings settings{service.origin() + "/", test::k_anon_key};
    accounts::AuthState pending;
    test::MemoryCredentialStore store;
    std::int64_t now = 1'800'000'000;
    // The lambda reads the member at each call, so a test moves time by assigning to now.
    SignIn flow{pending, store, [this] { return now; }};
    std::vector<std::string> secrets;  // more secrets the test handled
};

// Runs without the fixture, as each case sets or clears both variables itself.
TEST(AccountConfig, AddressAndKeyFromTheSettings) {
    struct Case {
        std::optional<std::string> url, key;
        std::optional<std::string> expected_url;  // nullopt: not configured
    };
    // Trailing slashes are all removed, so "/base///" becomes "/base" and a lone "/" becomes
    // empty, which counts as not configured. Spaces around the address are kept.
    const std::vector<Case> cases = {
        {"https://abcdefghijklmnopqrst.supabase.co", "k", "https://abcdefghijklmnopqrst.supabase.co"},
        {"https://h.example/base///", "k", "https://h.example/base"},
        {" https://h.example/ ", "k", " https://h.example/ "},  // taken as it is, only trailing "/" removed
        {"/", "k", std::nullopt},
        {"", "k", std::nullopt},
        {"https://h.example", "", std::nullopt},
        {std::nullopt, "k", std::nullopt},             // the built-in default of this build is empty
        {"https://h\xff.example", "k", std::nullopt},  // not UTF-8: the default
    };
    for (const Case& c : cases) {
        // An unset variable and an empty one are different inputs, so nullopt clears the variable
        // instead of setting it to "".
        c.url ? ::setenv("ORLAVINTH_SUPABASE_URL", c.url->c_str(), 1) : ::unsetenv("ORLAVINTH_SUPABASE_URL");
        c.key ? ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", c.key->c_str(), 1) : ::unsetenv("ORLAVINTH_SUPABASE_ANON_KEY");
        const auto config = auth_config();
        if (c.expected_url) {
            ASSERT_TRUE(config.ok()) << c.url.value_or("<unset>");
            EXPECT_EQ(config->url, *c.expected_url);
            EXPECT_EQ(config->anon_key, *c.key);
        } else {
            ASSERT_FALSE(config.ok()) << c.url.value_or("<unset>");
            EXPECT_EQ(config.error().message(), k_not_configured);
        }
    }
    ::unsetenv("ORLAVINTH_SUPABASE_URL");
    ::unsetenv("ORLAVINTH_SUPABASE_ANON_KEY");
}

// Sends each error reply through a refresh and a password sign-in, because the two read the
// reply's body by different rules.
TEST_F(Accounts, ErrorRepliesFollowTheirRule) {
    struct Case {
        int status;
        std::string body;
        std::string token_rule;     // code exchange and refresh
        std::string response_rule;  // e-mailed code, verification, password
    };
    // The description is preferred over "msg", and "msg" over "message". A lone "message" counts
    // only for the response rule, so with status 429 the token rule falls back to the status text.
    // A description that is present but null or a number ends the search: the "msg" beside the
    // null is not used. Bodies that are no JSON object give the status text as well.
    const std::vector<Case> cases = {
        {400, R"({"error_description":"x","msg":"y","error":"z"})", "x", "x"},
        {400, R"({"msg":"x","message":"y"})", "x", "x"},
        {429, R"({"message":"x"})", "sign-in failed (429 Too Many Requests)", "x"},
        {422, R"({"error":"x"})", "x", "x"},
        {400, R"({"error_description":null,"msg":"x"})", "sign-in failed (400 Bad Request)",
         "Sign-in failed (400 Bad Request)."},
        {400, R"({"error_description":5})", "sign-in failed (400 Bad Request)", "Sign-in failed (400 Bad Request)."},
        {502, "<html>Bad gateway</html>", "sign-in failed (502 Bad Gateway)", "Sign-in failed (502 Bad Gateway)."},
        {500, "", "sign-in failed (500 Internal Server Error)", "Sign-in failed (500 Internal Server Error)."},
        {401, R"(["msg"])", "sign-in failed (401 Unauthorized)", "Sign-in failed (401 Unauthorized)."},
        {599, "{}", "sign-in failed (599 <unknown status code>)", "Sign-in failed (599 <unknown status code>)."},
    };
    // Without a stored token the refresh would stop at "You are not signed in." and never send a
    // request.
    store.secrets["Orlavinth/supabase-refresh-token"] = "stored-before";
    for (const Case& c : cases) {
        // Fixed replies are keyed by path and query, so the two grant types need one each.
        service.answer("/auth/v1/token?grant_type=refresh_token", c.status, c.body);
        service.answer("/auth/v1/token?grant_type=password", c.status, c.body);
        const auto refreshed = refresh_session(store);
        ASSERT_FALSE(refreshed.ok());
        EXPECT_EQ(refreshed.error().message(), c.token_rule) << c.body;
        const auto signed_in = sign_in_with_password(flow, "a@b.c", k_password);
        ASSERT_FALSE(signed_in.ok());
        EXPECT_EQ(signed_in.error().message(), c.response_rule) << c.body;
    }
    // Twenty failed calls, two for each of the ten cases, have left the token alone.
    EXPECT_EQ(stored_token(store), "stored-before");
}

// Goes from failures that prevent a request, through a refused redirect, to successful replies
// that cannot be used. The error texts name the URL, which shows which address was tried.
TEST_F(Accounts, UnreachableServiceAndUnreadableReplies) {
    // A port nobody listens on: the client's text names the request's URL.
    std::string closed_origin;
    {
        // The service takes a free port and gives it up at the end of this scope, leaving an
        // address that refuses connections.
        FakeAccountService gone;
        closed_origin = gone.origin();
    }
    ::setenv("ORLAVINTH_SUPABASE_URL", closed_origin.c_str(), 1);
    auto result = sign_in_with_password(flow, "a@b.c", k_password);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Could not reach the sign-in service: error sending request for url (" +
                                            closed_origin + "/auth/v1/token?grant_type=password)");

    // Plain http only to this machine.
    ::setenv("ORLAVINTH_SUPABASE_URL", "http://accounts.example.invalid", 1);
    // The expected "builder error" means that the request was rejected while being built, before
    // any connection.
    result = send_email_code(flow, "a@b.c");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(),
              "Could not reach the sign-in service: builder error for url "
              "(http://accounts.example.invalid/auth/v1/otp?redirect_to=orlavinth%3A%2F%2Fauth%2Fcallback)");

    // Nor by a redirect.
    ::setenv("ORLAVINTH_SUPABASE_URL", service.origin().c_str(), 1);
    // For a status in the 300s the fake sends this body as the Location header. The error still
    // names the first URL, not the one the redirect leads to.
    service.answer("/auth/v1/otp?redirect_to=orlavinth%3A%2F%2Fauth%2Fcallback", 307,
                   "http://accounts.example.invalid/auth/v1/otp");
    result = send_email_code(flow, "a@b.c");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Could not reach the sign-in service: error following redirect for url (" +
                                            service.origin() +
                                            "/auth/v1/otp?redirect_to=orlavinth%3A%2F%2Fauth%2Fcallback)");

    // A key that would break the request's header lines is never sent.
    ::setenv("ORLAVINTH_SUPABASE_URL", service.origin().c_str(), 1);
    ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", "key\r\nx-injected: 1", 1);
    result = sign_in_with_password(flow, "a@b.c", k_password);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Could not reach the sign-in service: builder error for url (" +
                                            service.origin() + "/auth/v1/token?grant_type=password)");
    // The one request is the redirected e-mail request; the password call with the broken key did
    // not arrive.
    EXPECT_EQ(service.requests().size(), 1U);
    ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", test::k_anon_key, 1);

    struct Case {
        std::string body;
        std::string message_start;  // empty: read, without a refresh token
    };
    // The last two bodies are readable but lack a usable refresh token, one by omission and one by
    // null. A number in that place is a type error instead.
    const std::vector<Case> cases = {
        {"not json", "Unexpected sign-in response: "},
        {R"({"access_token":"a","refresh_token":5})", "Unexpected sign-in response: invalid type: integer `5`"},
        {R"("text")", "Unexpected sign-in response: invalid type: string \"text\", expected struct TokenResponse"},
        {R"({"access_token":"a","user":{"id":1}})", ""},
        {R"({"access_token":"a","refresh_token":null})", ""},
    };
    for (const Case& c : cases) {
        service.answer("/auth/v1/verify", 200, c.body);
        result = verify_email_code(flow, "a@b.c", "123456");
        ASSERT_FALSE(result.ok());
        const std::string expected =
            c.message_start.empty() ? "Sign-in did not return a refresh token; please try again." : c.message_start;
        // Only the start is compared, which leaves the parser's own details at the end of the
        // message open.
        EXPECT_EQ(result.error().message().substr(0, expected.size()), expected) << c.body;
    }
    EXPECT_TRUE(store.secrets.empty());
}

// Walks through every flow in one session and checks each request as it arrives. The steps build
// on each other: the link completed later belongs to the e-mail request made here, and the refresh
// sends the token stored by the sign-in before it.
TEST_F(Accounts, EachFlowSendsItsRequestExactly) {
    const std::string callback = "redirect_to=orlavinth%3A%2F%2Fauth%2Fcallback";
    const auto url = begin_sign_in(flow, std::nullopt);
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_TRUE(
        std::regex_match(*url, std::regex(service.origin() + "/auth/v1/authorize\\?provider=google&" + callback +
                                          "&code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=s256")))
        << *url;
    // Each start replaces the pending verifier, so it is compared with this URL before another
    // sign-in begins.
    EXPECT_EQ(verifier().size(), 64U);
    EXPECT_EQ(challenge_in(*url), expected_challenge(verifier()));
    EXPECT_TRUE(service.requests().empty());  // the browser opens it, not the core
    // The provider is percent-encoded, so its "&" cannot begin a new query parameter: "git hub&x"
    // becomes "git%20hub%26x".
    const auto other = begin_sign_in(flow, std::string("git hub&x"));
    ASSERT_TRUE(other.ok());
    EXPECT_NE(other->find("?provider=git%20hub%26x&"), std::string::npos);

    // The address is trimmed, including the no-break space, and put in lower case before it is
    // sent.
    ASSERT_TRUE(send_email_code(flow, " \u00a0Foo@Example.COM ").ok());
    secrets.push_back(verifier());
    expect_frame(service.last_request(), "/auth/v1/otp?" + callback,
                 R"({"code_challenge":")" + expected_challenge(verifier()) +
                     R"(","code_challenge_method":"s256","create_user":true,"email":"foo@example.com"})");

    // Spaces inside the code are removed as well as those around it: " 123 456" and a tab become
    // "123456".
    ASSERT_TRUE(verify_email_code(flow, "FOO@example.com", " 123 456\t").ok());
    expect_frame(service.last_request(), "/auth/v1/verify",
                 R"({"email":"foo@example.com","token":"123456","type":"email"})");

    ASSERT_TRUE(sign_in_with_password(flow, "foo@example.com", k_password).ok());
    expect_frame(service.last_request(), "/auth/v1/token?grant_type=password",
                 std::string(R"({"email":"foo@example.com","password":")") + k_password + "\"}");

    // The e-mail sign-in is still pending here: neither the verified code nor the password sign-in
    // has cleared it.
    const std::string code = service.email_link_code();
    secrets.push_back(code);
    // Read before the completion, which clears the pending sign-in and its verifier.
    const std::string sent_verifier = verifier();
    ASSERT_TRUE(complete_sign_in(flow, "orlavinth://auth/callback?code=" + code).ok());
    expect_frame(service.last_request(), "/auth/v1/token?grant_type=pkce",
                 R"({"auth_code":")" + code + R"(","code_verifier":")" + sent_verifier + "\"}");

    // The refresh must send the token stored so far and then store this new one in its place.
    service.issue("acc-2", "rt-rotated-2");
    secrets.emplace_back("rt-rotated-2");
    ASSERT_TRUE(refresh_session(store).ok());
    expect_frame(service.last_request(), "/auth/v1/token?grant_type=refresh_token",
                 std::string(R"({"refresh_token":")") + k_refresh + "\"}");
    EXPECT_EQ(stored_token(store), "rt-rotated-2");
    // E-mail, verification, password, code exchange and refresh; the two browser starts sent
    // nothing.
    EXPECT_EQ(service.requests().size(), 5U);
}

// Counts the requests around each call, so a refusal is shown to happen locally and not by the
// service.
TEST_F(Accounts, InputIsCheckedBeforeAnyRequest) {
    struct Case {
        std::string command, email, second;  // second: the code or the password
        std::string message;                 // empty: sent
    };
    // The e-mail check is loose: "@@@" passes while "a@" does not. An address or code of blanks
    // counts as missing, but a password of one space is sent, because passwords are not trimmed.
    const std::vector<Case> cases = {
        {"email", "a@", "", "Please enter a valid email address."},
        {"email", "  a  ", "", "Please enter a valid email address."},
        {"email", "@@@", "", ""},
        {"verify", "a@b.c", " \t \u3000", "Please enter the code from your email."},
        {"password", "   ", k_password, "Enter your email and password."},
        {"password", "a@b.c", "", "Enter your email and password."},
        {"password", "a@b.c", " ", ""},
    };
    for (const Case& c : cases) {
        const std::size_t before = service.requests().size();
        const Result<void> result = c.command == "email"    ? send_email_code(flow, c.email)
                                    : c.command == "verify" ? verify_email_code(flow, c.email, c.second)
                                                            : sign_in_with_password(flow, c.email, c.second);
        if (c.message.empty()) {
            EXPECT_TRUE(result.ok()) << c.command << " " << c.email;
            EXPECT_EQ(service.requests().size(), before + 1);
        } else {
            ASSERT_FALSE(result.ok()) << c.command << " " << c.email;
            EXPECT_EQ(result.error().message(), c.message);
            EXPECT_EQ(service.requests().size(), before);
        }
    }
    // The table's last case is the most recent request, and its space arrived unchanged.
    EXPECT_EQ(service.last_request().body, R"({"email":"a@b.c","password":" "})");
    // Not configured comes first, before the input is looked at.
    ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", "", 1);
    // The address "a@" would be refused too, so the message shows which check runs first.
    EXPECT_EQ(send_email_code(flow, "a@").error().message(), k_not_configured);
}

// Here the fake compares the verifier with the challenge it saw at the start, so the pair is
// tested by both ends and not only by its shape.
TEST_F(Accounts, TheServiceChecksTheProofKeyEndToEnd) {
    // The browser flow: the service sees the challenge of the address the browser opens.
    auto url = begin_sign_in(flow, std::nullopt);
    ASSERT_TRUE(url.ok());
    secrets.push_back(verifier());
    // Takes the place of the browser's visit: the service remembers the challenge from the URL and
    // returns a code bound to it.
    const std::string code = service.authorize(challenge_in(*url));
    secrets.push_back(code);
    ASSERT_TRUE(complete_sign_in(flow, "orlavinth://auth/callback?code=" + code).ok());
    EXPECT_EQ(stored_token(store), k_refresh);

    // Two starts: only the second verifier is kept, so the first attempt's code is refused by the service.
    url = begin_sign_in(flow, std::nullopt);
    // This code is bound to the first challenge, while the next start replaces the verifier that
    // belongs to it.
    const std::string first_code = service.authorize(challenge_in(*url));
    secrets.push_back(verifier());
    ASSERT_TRUE(begin_sign_in(flow, std::nullopt).ok());
    secrets.push_back(verifier());
    // Changing the tokens makes a wrongly accepted exchange visible: the store would then no
    // longer hold k_refresh.
    service.issue("acc-x", "rt-never-stored");
    const auto refused = complete_sign_in(flow, "orlavinth://auth/callback?code=" + first_code);
    ASSERT_FALSE(refused.ok());
    // The service's own description reaches the caller unchanged.
    EXPECT_EQ(refused.error().message(), "code challenge does not match previously saved code verifier");
    EXPECT_EQ(stored_token(store), k_refresh);

    // The e-mailed link: the challenge went with the e-mail request.
    service.issue("acc-3", "rt-by-email-link");
    secrets.emplace_back("rt-by-email-link");
    ASSERT_TRUE(send_email_code(flow, "a@b.c").ok());
    secrets.push_back(verifier());
    secrets.push_back(service.email_link_code());
    // The code comes from the e-mail request, so no call to authorize() is needed; the fake stored
    // the challenge when that request arrived.
    ASSERT_TRUE(complete_sign_in(flow, "orlavinth://auth/callback?code=" + service.email_link_code()).ok());
    EXPECT_EQ(stored_token(store), "rt-by-email-link");

    // Taken on every call: the same callback again finds nothing pending.
    EXPECT_EQ(complete_sign_in(flow, "orlavinth://auth/callback?code=" + code).error().message(),
              "No sign-in is in progress. Please try signing in again.");
}

// Covers the parsing alone, with no pending sign-in and no service. Scheme, host and path are not
// tied to the application's own address: an https URL elsewhere gives its code too.
TEST(CallbackUrl, Cases) {
    struct Case {
        std::string url;
        std::string expected;  // the code, or the failure message
        bool ok;
    };
    const std::string no_code = "Sign-in callback did not include an authorization code.";
    // Used where the text is no valid URL: no scheme or one starting with a digit, a port above
    // 65535, a forbidden character or nothing in the host, or an IPv4 part above 255.
    const std::string malformed = "Malformed sign-in callback.";
    // The first "code" wins, and names are matched whole and by case. "+" becomes a space while
    // "%2B" becomes a plus, so "a%2Bb+c" reads "a+b c". An empty code is still a code, but an
    // error description beats one that is present. Text after "#" is not searched, and a byte that
    // is not UTF-8 turns into the replacement character.
    const std::vector<Case> cases = {
        {"orlavinth://auth/callback?code=abc", "abc", true},
        {" \u00a0orlavinth://auth/callback?code=abc\n", "abc", true},
        {"orlavinth://auth/callback?state=1&&code=a%2Bb+c%C3%A9&code=second", "a+b c\u00e9", true},
        {"orlavinth://auth/callback?code=", "", true},
        {"orlavinth://auth/callback?code", "", true},
        {"https://elsewhere.example:8443/any/path?code=x#code=y", "x", true},
        {"orlavinth://auth/callback?code=x&error_description=Email+link+is+invalid%20or%20has+expired",
         "Email link is invalid or has expired", false},
        {"orlavinth://auth/callback?error_description=%FF", "\uFFFD", false},
        {"orlavinth://auth/callback#code=abc", no_code, false},
        {"orlavinth://auth/callback?Code=abc&codes=1", no_code, false},
        {"auth/callback?code=abc", malformed, false},
        {"", malformed, false},
        {"1orlavinth://auth/callback?code=abc", malformed, false},
        {"orlavinth://auth:99999/callback?code=abc", malformed, false},
        {"orlavinth://au<th/callback?code=abc", malformed, false},
        {"http://exa mple.com/?code=abc", malformed, false},
        {"https://?code=abc", malformed, false},
        {"https://300.1.1.1/?code=abc", malformed, false},
    };
    for (const Case& c : cases) {
        const auto code = code_from_callback(c.url);
        EXPECT_EQ(code.ok(), c.ok) << c.url;
        EXPECT_EQ(code.ok() ? *code : code.error().message(), c.expected) << c.url;
    }
}

TEST_F(Accounts, SixHundredSecondsFromStartToCompletion) {
    struct Case {
        std::int64_t elapsed;
        bool accepted;
    };
    // The limit is inclusive: 600 seconds pass and 601 do not. A clock set back by 30 seconds
    // gives a negative age, which is accepted.
    const std::vector<Case> cases = {{0, true}, {600, true}, {601, false}, {-30, true}, {100'000, false}};
    for (const Case& c : cases) {
        // Reset for each case, since the previous one moved the clock.
        now = 1'800'000'000;
        const auto url = begin_sign_in(flow, std::nullopt);
        ASSERT_TRUE(url.ok());
        secrets.push_back(verifier());
        const std::string code = service.authorize(challenge_in(*url));
        // Moved after the start has been stamped, so the difference seen at completion is exactly
        // the case's number.
        now += c.elapsed;
        const auto done = complete_sign_in(flow, "orlavinth://auth/callback?code=" + code);
        EXPECT_EQ(done.ok(), c.accepted) << c.elapsed;
        if (!c.accepted) {
            EXPECT_EQ(done.error().message(), "That sign-in took too long. Please try again.");
        }
        // Nothing stays pending, whatever the outcome.
        EXPECT_EQ(verifier(), "");
    }
    // The e-mailed link has the same limit, counted from the e-mail request.
    now = 1'800'000'000;
    ASSERT_TRUE(send_email_code(flow, "a@b.c").ok());
    secrets.push_back(verifier());
    now += 601;
    // Counted after the e-mail request, so an equal count below shows that the expired callback
    // was refused without asking the service.
    const std::size_t before = service.requests().size();
    EXPECT_EQ(complete_sign_in(flow, "orlavinth://auth/callback?code=" + service.email_link_code()).error().message(),
              "That sign-in took too long. Please try again.");
    EXPECT_EQ(service.requests().size(), before);
}

// Follows one stored token through sign-in, refresh, failing writes, an unreachable store and
// sign-out. The steps depend on what the earlier ones left in the store.
TEST_F(Accounts, SessionTokenIsStoredRotatedAndKept) {
    // The store is still empty, so there is no token to refresh with.
    EXPECT_EQ(refresh_session(store).error().message(), "You are not signed in.");
    ASSERT_TRUE(sign_in_with_password(flow, "a@b.c", k_password).ok());
    EXPECT_EQ(stored_token(store), k_refresh);

    // A sign-in reply without a refresh token stores nothing.
    service.issue("acc-only", std::nullopt);
    EXPECT_EQ(sign_in_with_password(flow, "a@b.c", k_password).error().message(),
              "Sign-in did not return a refresh token; please try again.");
    // The failed sign-in has not erased the token of the earlier one.
    EXPECT_EQ(stored_token(store), k_refresh);
    // A refresh without one keeps the stored token and succeeds.
    const auto kept = refresh_session(store);
    ASSERT_TRUE(kept.ok());
    // The access token is the new one even though the reply had no refresh token to go with it.
    EXPECT_EQ(kept->access_token, "acc-only");
    EXPECT_EQ(stored_token(store), k_refresh);

    // The store's failures, through the sign-in that saves.
    service.issue("acc-4", "rt-unsaved-4");
    secrets.emplace_back("rt-unsaved-4");
    // Entries can still be obtained and read, so the refresh below finds its token and fails only
    // when saving the new one.
    store.write_fails = true;
    EXPECT_EQ(sign_in_with_password(flow, "a@b.c", k_password).error().message(),
              "could not save to keychain: Platform secure storage failure: writes refused");
    // A rotated token that cannot be kept: the refresh still succeeds, with a warning.
    ASSERT_TRUE(refresh_session(store).ok());
    // The caller gets no error for this, so the log is where the failed save can be seen.
    EXPECT_NE(log.text().find("could not persist rotated refresh token: could not save to keychain: Platform "
                              "secure storage failure: writes refused"),
              std::string::npos);
    EXPECT_NE(log.text().find(R"("level":"WARN")"), std::string::npos);
    EXPECT_NE(log.text().find(R"("target":"orlavinth::cmd::auth")"), std::string::npos);
    EXPECT_EQ(stored_token(store), k_refresh);
    // The token is still in the map, but it can no longer be loaded, so the refresh reports the
    // same as when signed out.
    store.unreachable = true;
    EXPECT_EQ(sign_in_with_password(flow, "a@b.c", k_password).error().message(),
              "keychain unavailable: Couldn't access platform secure storage: no keyring in this test");
    EXPECT_FALSE(load_refresh_token(store).has_value());
    EXPECT_EQ(refresh_session(store).error().message(), "You are not signed in.");
    sign_out(store);  // ignored
    store.unreachable = false;
    store.write_fails = false;

    // Repeated with the store working again: the first sign-out could not reach the token, and
    // this one removes it.
    sign_out(store);
    EXPECT_FALSE(load_refresh_token(store).has_value());
}

// Runs the flows by command name, so argument names, JSON results and managed state are covered
// too. The AuthState given to the invoker is separate from the fixture's, so verifier() does not
// see sign-ins begun here.
TEST_F(Accounts, CommandsThroughTheDispatcher) {
    test::Invoker invoker;
    invoker.states().manage(std::make_shared<accounts::AuthState>());
    // The store is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing; the default one would delete an object that was not made with new.
    invoker.states().manage(std::shared_ptr<platform::CredentialStore>(&store, [](platform::CredentialStore*) {}));

    EXPECT_EQ(invoker.call("account_status").value.dump(), R"({"signed_in":false,"configured":true})");
    // A null provider is treated like a missing one and gives the default.
    const auto url = invoker.call("begin_sign_in", {{"provider", nullptr}});
    ASSERT_TRUE(url.ok) << url;
    EXPECT_NE(url.value.get<std::string>().find("?provider=google&"), std::string::npos);

    const auto signed_in = invoker.call("sign_in_with_password", {{"email", "A@B.C"}, {"password", k_password}});
    ASSERT_TRUE(signed_in.ok) << signed_in;
    EXPECT_TRUE(signed_in.value.is_null());
    // Compared as text, so the order of the members is fixed along with their values.
    EXPECT_EQ(invoker.call("account_status").value.dump(), R"({"signed_in":true,"configured":true})");

    // Switched off by an empty setting: the stored token still counts.
    ::setenv("ORLAVINTH_SUPABASE_URL", "", 1);
    EXPECT_EQ(invoker.call("account_status").value.dump(), R"({"signed_in":true,"configured":false})");
    const auto refused = invoker.call("send_email_code", {{"email", "a@b.c"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value.get<std::string>(), k_not_configured);
    EXPECT_TRUE(invoker.call("sign_out").value.is_null());
    // Signing out again with nothing stored is no error.
    EXPECT_TRUE(invoker.call("sign_out").ok);
    EXPECT_EQ(invoker.call("account_status").value.dump(), R"({"signed_in":false,"configured":false})");
    // Neither setting given: this build's defaults are empty.
    ::unsetenv("ORLAVINTH_SUPABASE_URL");
    ::unsetenv("ORLAVINTH_SUPABASE_ANON_KEY");
    EXPECT_EQ(invoker.call("account_status").value.dump(), R"({"signed_in":false,"configured":false})");
    ::setenv("ORLAVINTH_SUPABASE_ANON_KEY", test::k_anon_key, 1);

    ::setenv("ORLAVINTH_SUPABASE_URL", service.origin().c_str(), 1);
    // The browser sign-in begun above is still pending: the service refuses a code it never gave, and the
    // pending sign-in is gone after that.
    const Json callback = {{"callbackUrl", "orlavinth://auth/callback?code=abc"}};
    // The sign-in begun earlier has outlasted the password sign-in and both sign-outs. The first
    // callback takes it and is refused by the service; the second finds nothing left to complete.
    EXPECT_EQ(invoker.call("complete_sign_in", callback).value.get<std::string>(),
              "invalid flow state, no valid flow state found");
    EXPECT_EQ(invoker.call("complete_sign_in", callback).value.get<std::string>(),
              "No sign-in is in progress. Please try signing in again.");
    // The files are searched when the fixture ends, but emitted events stay in memory, so their
    // payloads are checked here.
    for (const auto& event : invoker.events().emitted()) {
        for (const std::string secret : {k_access, k_refresh, k_password})
            EXPECT_EQ(event.payload.dump().find(secret), std::string::npos) << event.name;
    }
}

// Checks the generated pair against the digest computed independently by the test support, and a
// fixed pair against its known challenge.
TEST(ProofKey, PairsAreFreshAndWellFormed) {
    const auto first = make_proof_key();
    const auto second = make_proof_key();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_TRUE(std::regex_match(first->verifier, std::regex("[A-Za-z0-9_-]{64}")));
    EXPECT_EQ(first->challenge, expected_challenge(first->verifier));
    // Two calls in a row must differ; a repeated verifier would let one attempt's code be
    // exchanged by another.
    EXPECT_NE(first->verifier, second->verifier);
    // RFC 7636's example pair.
    EXPECT_EQ(challenge_for("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

}  // namespace
}  // namespace orlavinth::accounts
