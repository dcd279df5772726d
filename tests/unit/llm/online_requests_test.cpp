/*
 * Pins down the text side of online translation without any network traffic: choosing a provider
 * from a name, building the request target, and reading a parsed JSON reply. The last two tests
 * are tables, and each row's target or body is printed on failure to identify the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "llm/online_translation.hpp"

namespace orlavinth::llm {
namespace {

TEST(OnlineTranslation, ProviderByNameInAnyCase) {
    EXPECT_EQ(provider_of("MyMemory"), Provider::mymemory);
    // The name is found inside longer text too, whatever its case.
    EXPECT_EQ(provider_of("free (MYMEMORY) service"), Provider::mymemory);
    // An empty name falls back to Google.
    EXPECT_EQ(provider_of(""), Provider::google);
    EXPECT_EQ(provider_of("Google"), Provider::google);
}

TEST(OnlineTranslation, RequestTargetsEncodeEveryValueByteForByte) {
    struct Case {
        Provider provider;
        OnlineTranslationRequest request;
        const char* target;
    };
    // An empty source becomes "en" for MyMemory and "auto" for Google. MyMemory also replaces
    // "auto" with "en", but only in lower case: "AUTO" passes through. Encoding works on UTF-8
    // bytes, so é gives %C3%A9, a space gives %20 and ~ stays as it is.
    const std::vector<Case> cases = {
        {Provider::mymemory, {"a b&c", "", "de", ""}, "/get?q=a%20b%26c&langpair=en%7Cde"},
        {Provider::mymemory, {"x", "auto", "fr", ""}, "/get?q=x&langpair=en%7Cfr"},
        {Provider::mymemory, {"x", "AUTO", "fr", ""}, "/get?q=x&langpair=AUTO%7Cfr"},
        {Provider::google, {"a b&c", "", "de", ""}, "/translate_a/single?client=gtx&sl=auto&tl=de&dt=t&q=a%20b%26c"},
        {Provider::google, {"x", "AUTO", "zh-CN", ""}, "/translate_a/single?client=gtx&sl=AUTO&tl=zh-CN&dt=t&q=x"},
        {Provider::google,
         {" \xC3\xA9t\xC3\xA9|~ ", "fr", "en", ""},
         "/translate_a/single?client=gtx&sl=fr&tl=en&dt=t&q=%20%C3%A9t%C3%A9%7C~%20"},
    };
    for (const Case& c : cases) EXPECT_EQ(request_target(c.provider, c.request), c.target) << c.target;
}

TEST(OnlineTranslation, RepliesOfEachShape) {
    struct Case {
        Provider provider;
        const char* body;
        const char* text;  // the translation, or the error text
        bool ok;
    };
    // MyMemory's translatedText counts whenever it is a string, even beside a 429 status. Google's
    // text joins the first string of each segment, "Hallo " and "Welt" giving "Hallo Welt";
    // malformed segments are skipped, and an empty total is an error.
    const std::vector<Case> cases = {
        {Provider::mymemory, R"({"responseData":{"translatedText":"Hallo"}})", "Hallo", true},
        {Provider::mymemory, R"({"responseData":{"translatedText":"MYMEMORY WARNING: QUOTA"},"responseStatus":429})",
         "MYMEMORY WARNING: QUOTA", true},
        {Provider::mymemory, R"({"responseData":{"translatedText":5}})", "MyMemory response missing translatedText",
         false},
        {Provider::mymemory, R"({"translatedText":"x"})", "MyMemory response missing translatedText", false},
        {Provider::mymemory, R"([1])", "MyMemory response missing translatedText", false},
        {Provider::google, R"([[["Hallo ","Hello ",null,null,10],["Welt","world",null,null,10]],null,"en"])",
         "Hallo Welt", true},
        {Provider::google, R"([[[],[5],"skip",["Ja"]]])", "Ja", true},
        {Provider::google, R"([[[""]]])", "Google translation returned no text", false},
        {Provider::google, R"([null])", "Google translation returned no text", false},
        {Provider::google, R"({"a":1})", "Google translation returned no text", false},
    };
    for (const Case& c : cases) {
        const Result<std::string> got = read_reply(c.provider, Json::parse(c.body));
        // Must be an ASSERT: the next line reads the value or the error according to c.ok, which
        // is valid only if the result agrees.
        ASSERT_EQ(got.ok(), c.ok) << c.body;
        EXPECT_EQ(c.ok ? *got : got.error().message(), c.text) << c.body;
    }
}

}  // namespace
}  // namespace orlavinth::llm
