// A 200 MB download from a loopback server through our download path (client, streaming writer, ".part" and
// rename) against two baselines fetching the same URL: libcurl driven directly with our buffer sizes (its 16 KiB
// receive buffer, writes gathered to 1 MiB), and the `curl -o` tool with its own defaults. The three take turns
// to go first, in one process.
//   bench_download WORK_FOLDER [RUNS] [MEGABYTES]
// Prints each run and the ratios of the medians (target <= 1.10).
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/process.hpp"
#include "bench_timing.hpp"
#include "downloads/generic_download.hpp"

namespace {

namespace fs = std::filesystem;
using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;

// What our client asks of libcurl (its default receive buffer) and what our file writer gathers before a write.
constexpr long k_receive_buffer = CURL_MAX_WRITE_SIZE;
constexpr std::size_t k_write_buffer = std::size_t{1} << 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_download: %s\n", what.c_str());
    std::exit(1);
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

bool libcurl_download(const std::string& url, const fs::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::vector<char> buffer(k_write_buffer);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, k_receive_buffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_to_file);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    const bool closed = std::fclose(file) == 0;
    return code == CURLE_OK && closed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER [RUNS] [MEGABYTES]\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t size = (argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 200) * 1'000'000;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    // Not compressible, served from memory in 64 KiB writes with its length.
    auto body = std::make_shared<std::string>(size, '\0');
    std::uint32_t state = 11;
    for (char& c : *body) {
        state = state * 1664525U + 1013904223U;
        c = static_cast<char>(state >> 24);
    }
    httplib::Server server;
    server.Get("/model.bin", [body](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(body->data() + offset, std::min<std::size_t>(length, 65536));
                                 });
    });
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/model.bin";

    const auto check = [&](const fs::path& file, bool done, const std::string& who) {
        if (!done || fs::file_size(file) != size) fail(who + " failed");
        fs::remove(file);
    };
    std::vector<double> tool;
    std::vector<double> library;
    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        orlavinth::bench::take_turns(
            i, {[&] {
                    const fs::path file = work / "curl.bin";
                    const auto start = Clock::now();
                    auto curl = orlavinth::process::run_and_capture({"curl", "-s", "-S", "-o", file.string(), url});
                    tool.push_back(seconds_since(start));
                    check(file, curl && curl->status.success(), "curl -o");
                },
                [&] {
                    const fs::path file = work / "libcurl.bin";
                    const auto start = Clock::now();
                    const bool done = libcurl_download(url, file);
                    library.push_back(seconds_since(start));
                    check(file, done, "libcurl");
                },
                [&] {
                    const fs::path file = work / "ours.bin";
                    auto abort = std::make_shared<std::atomic<bool>>(false);
                    const auto start = Clock::now();
                    auto done = orlavinth::downloads::download_file(url, file.string(), abort, nullptr);
                    ours.push_back(seconds_since(start));
                    if (!done) fail("download_file: " + done.error().message());
                    check(file, true, "download_file");
                }});
        std::printf("run %d: curl -o %.3f s, libcurl %.3f s, download_file %.3f s\n", i + 1, tool.back(),
                    library.back(), ours.back());
    }
    server.stop();
    serving.join();
    curl_global_cleanup();
    const double t = median(tool);
    const double l = median(library);
    const double o = median(ours);
    std::printf("%zu MB: median curl -o %.3f s, libcurl (same buffers) %.3f s, download_file %.3f s\n",
                size / 1'000'000, t, l, o);
    std::printf("ratio against libcurl %.3f, against curl -o %.3f (target <= 1.10)\n", o / l, o / t);
    const std::string name = "download " + std::to_string(size / 1'000'000) + " MB";
    orlavinth::bench::print_paired(name + " vs libcurl, same buffers", ours, library, "s",
                                   orlavinth::bench::Baseline::like_for_like, "1.10");
    // curl -o also starts a process and writes in small pieces: a reference, not the same work.
    orlavinth::bench::print_paired(name + " vs curl -o", ours, tool, "s", orlavinth::bench::Baseline::other_work,
                                   "1.10");
    return 0;
}
