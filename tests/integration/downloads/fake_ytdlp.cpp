// A stand-in for yt-dlp. It logs each run as one line of $FAKE_YTDLP_DIR/runs.log (pid, "title" or "download",
// then the arguments, separated by \x1f; a line break in an argument is written as "\n") and acts as
// $FAKE_YTDLP_DIR/config says, read afresh on every run:
//   title=<text>            the title query prints it (absent: the query fails)
//   title_cookie=<browser>  ... only with --cookies-from-browser <browser>
//   stdout_file=<path>      a download writes this file's bytes to standard output, line by line
//   line_delay_ms=<n>       pause after each of those lines
//   hang=1                  after the lines, wait until killed
//   fail_runs=<n>           the first n downloads without cookies fail with fail_stderr
//   fail_stderr=<text>      ("\n" stands for a line break)
//   cookie_ok=<browser>     a download with --cookies-from-browser succeeds only with this browser, else fails
//                           with bot_stderr
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> read_config(const std::string& dir) {
    std::map<std::string, std::string> config;
    std::ifstream in(dir + "/config");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) config[line.substr(0, eq)] = unescape(line.substr(eq + 1));
    }
    return config;
}

int previous_downloads(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.find("\x1f"
                      "download\x1f") != std::string::npos)
            ++n;
    }
    return n;
}

int fail(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir_env = std::getenv("FAKE_YTDLP_DIR");
    if (dir_env == nullptr) return 97;
    const std::string dir = dir_env;
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::map<std::string, std::string> config = read_config(dir);

    bool title_query = false;
    std::string cookie;
    std::string out_path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--skip-download") title_query = true;
        if (args[i] == "--cookies-from-browser" && i + 1 < args.size()) cookie = args[i + 1];
        if (args[i] == "-o" && i + 1 < args.size()) out_path = args[i + 1];
    }

    const std::string log = dir + "/runs.log";
    const int downloads_before = previous_downloads(log);
    {
        std::ofstream out(log, std::ios::app);
        out << ::getpid() << '\x1f' << (title_query ? "title" : "download");
        // One run per line: line breaks inside arguments are written as "\\n".
        for (const std::string& a : args) {
            out << '\x1f';
            for (const char c : a) {
                if (c == '\n') {
                    out << "\\n";
                } else {
                    out << c;
                }
            }
        }
        out << '\n';
    }

    if (title_query) {
        if (config["title"].empty()) return fail("ERROR: no title\n");
        if (!config["title_cookie"].empty() && cookie != config["title_cookie"]) return fail("ERROR: no title\n");
        std::printf("  %s  \n", config["title"].c_str());
        return 0;
    }

    if (!cookie.empty()) {
        if (cookie != config["cookie_ok"]) return fail(config["bot_stderr"]);
    } else if (downloads_before < std::atoi(config["fail_runs"].c_str())) {
        return fail(config["fail_stderr"]);
    }

    if (!config["stdout_file"].empty()) {
        std::ifstream in(config["stdout_file"], std::ios::binary);
        std::string line;
        const int delay = std::atoi(config["line_delay_ms"].c_str());
        while (std::getline(in, line)) {
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
            if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
    }
    if (config["hang"] == "1") {
        for (;;) ::pause();
    }
    std::fputs("WARNING: a warning on success\n", stderr);
    if (!out_path.empty()) std::ofstream(out_path) << "m4a";
    return 0;
}
