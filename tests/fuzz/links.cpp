// Deep links and single-instance messages: a link text as the deep-link plug-in reports it (alone and as its JSON
// list), and a message as a later start hands it to the running instance.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_app.hpp"
#include "fuzz_input.hpp"
#include "platform/single_instance.hpp"
#include "shell/deep_links.hpp"
#include "shell/second_start.hpp"

using namespace orlavinth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::DiscardingApp app;
    const std::string_view text = fuzz::as_text(data, size);

    (void)shell::is_deep_link(text);
    if (auto url = shell::url_as_written_back(text)) {
        for (const char c : *url) {
            const auto byte = static_cast<unsigned char>(c);
            fuzz::check(byte > 0x20 && byte < 0x7F, "a written-back URL is printable ASCII");
        }
        const auto again = shell::url_as_written_back(*url);
        fuzz::check(again && *again == *url, "writing a URL back twice changes nothing");
    }
    shell::on_deep_link_urls(app.handle, std::string(text));

    if (auto start = platform::decode_second_start(text)) {
        const auto again = platform::decode_second_start(platform::encode_second_start(*start));
        fuzz::check(again && again->argv == start->argv && again->cwd == start->cwd,
                    "a single-instance message survives its own encoding");
        shell::on_second_instance(app.handle, start->argv, start->cwd);
    }
    return 0;
}
