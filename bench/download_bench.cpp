// A 200 MB download from a loopback server through our download path (client, streaming writer, ".part" and
// rename) against `curl -o` fetching the same URL, alternating runs in one process.
//   bench_download WORK_FOLDER [RUNS] [MEGABYTES]
// Prints each run and the ratio of the medians (target <= 1.10).
#include <httplib.h>

#include <algorithm>
#include <chrono>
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

namespace fs = std::filesystem;
using orlavinth::bench::Clock;
using orlavinth::bench::median;
using orlavinth::bench::seconds_since;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER [RUNS] [MEGABYTES]\n", argv[0]);
        return 2;
    }
    const fs::path work = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t size = (argc > 3 ? static_cast<std::size_t>(std::atoi(argv[3])) : 200) * 1'000'000;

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

    std::vector<double> baseline, ours;
    int status = 0;
    for (int i = 0; i < runs && status == 0; ++i) {
        const fs::path curl_file = work / "curl.bin";
        auto start = Clock::now();
        auto curl = orlavinth::process::run_and_capture({"curl", "-s", "-S", "-o", curl_file.string(), url});
        baseline.push_back(seconds_since(start));
        if (!curl || !curl->status.success() || fs::file_size(curl_file) != size) {
            std::fprintf(stderr, "curl failed\n");
            status = 1;
        }

        const fs::path our_file = work / "ours.bin";
        auto abort = std::make_shared<std::atomic<bool>>(false);
        start = Clock::now();
        auto done = orlavinth::downloads::download_file(url, our_file.string(), abort, nullptr);
        ours.push_back(seconds_since(start));
        if (!done || fs::file_size(our_file) != size) {
            std::fprintf(stderr, "download_file failed: %s\n", done ? "wrong size" : done.error().message().c_str());
            status = 1;
        }
        std::printf("run %d: curl -o %.3f s, download_file %.3f s\n", i + 1, baseline.back(), ours.back());
        fs::remove(curl_file);
        fs::remove(our_file);
    }
    server.stop();
    serving.join();
    if (status != 0) return status;
    const double ratio = median(ours) / median(baseline);
    std::printf("%zu MB: median curl -o %.3f s, download_file %.3f s, ratio %.3f (target <= 1.10)\n", size / 1'000'000,
                median(baseline), median(ours), ratio);
    return 0;
}
