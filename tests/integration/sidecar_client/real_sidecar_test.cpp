// The client against the real `nolt` with a generated model: load, then transcribe real speech as WAV and MP3;
// and the GPU list as nolt writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/process.hpp"
#include "base/text_trim.hpp"
#include "devices.hpp"
#include "fixtures/whisper/tiny_whisper.hpp"
#include "sidecar_client/file_transcription.hpp"
#include "sidecar_client/nolt_devices.hpp"
#include "sidecar_client/sidecar_state.hpp"
#include "sidecar_fixtures.hpp"

namespace orlavinth::test {
namespace {

std::filesystem::path nolt_binary() {
    return std::filesystem::path(test_env("ORLAVINTH_BIN_DIR")) / "nolt";
}

TEST(RealSidecar, LoadsTheModelAndTranscribesSpeechFromWavAndMp3) {
    TempDir dir;
    // The expected text comes from the same generator as the model, so the speech in the samples
    // does not decide it. It is trimmed here because the reply is compared without white space at
    // its ends.
    const std::filesystem::path model = dir / "ggml-test.bin";
    ASSERT_TRUE(write_tiny_whisper(model).ok());
    const std::string expected_text(trim_white_space(tiny_whisper_text({})));

    TestApp app;
    // The starter captures `dir` by reference and points TMPDIR into it, so temporary files that
    // follow TMPDIR land in the test's own folder. `dir` is declared before `app`, so the folder
    // outlives the state that holds the sidecar.
    const sidecar_client::SidecarDeps deps{
        [&] {
            return sidecar_client::spawn_nolt(
                nolt_binary(), process::find_in_path("ffmpeg"), std::nullopt,
                {.ready_timeout = std::chrono::seconds(30), .extra_env = {{"TMPDIR", dir.path().string()}}});
        },
        sidecar_client::real_sleeper()};
    auto loaded = sidecar_client::load_model(*app.nolt_state, model.string(), 0, deps);
    ASSERT_TRUE(loaded.ok()) << loaded.error().chain();
    // A load that had to fall back would answer "gpu_fallback", so getting the path back shows
    // that the first attempt worked.
    EXPECT_EQ(*loaded, model.string());

    for (const char* name : {"jfk.wav", "jfk.mp3"}) {
        SCOPED_TRACE(name);
        // Each file gets a fresh bus, so its progress is not mixed with that of the file before.
        // The sidecar state still comes from the outer `app`, so both files run on the one model
        // loaded above.
        TestApp watch;
        sidecar_client::TranscribeOptions options;
        options.path = (std::filesystem::path(test_env("ORLAVINTH_SAMPLES_DIR")) / name).string();
        options.lang = "en";
        options.beam_size = 5;
        const CodedResult reply = sidecar_client::transcribe_file(watch.app, *app.nolt_state, options);
        ASSERT_TRUE(reply.ok()) << reply.error().code << ": " << reply.error().message;
        const auto& segments = reply.value()["segments"];
        ASSERT_EQ(segments.size(), 1U) << segments.dump();
        EXPECT_EQ(segments[0]["text"], expected_text);
        EXPECT_EQ(segments[0]["start"], 0);

        // Progress only grows and ends at 100; the segment came between two progress steps.
        std::vector<int> steps;
        // Counts the progress steps recorded before the segment. With step 0, the segment, then
        // step 100 it ends as 1; it stays 0 if the segment came first or not at all.
        std::size_t segment_at = 0;
        for (const auto& e : watch.bus.emitted()) {
            if (e.name == "new_segment") segment_at = steps.size();
            if (e.name == "transcribe_progress" && e.target == platform::EventTarget::main_only) {
                steps.push_back(e.payload.get<int>());
            }
        }
        ASSERT_FALSE(steps.empty());
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(steps.front(), 0);
        EXPECT_EQ(steps.back(), 100);
        EXPECT_GT(segment_at, 0U);
    }
    // True means that there was a sidecar to stop, so it was still held after both files.
    EXPECT_TRUE(sidecar_client::release_models(*app.nolt_state));
}

TEST(RealSidecar, ListsNoGpuOnACpuBuild) {
    // A CPU-only build prints an empty list, so first show that the client keeps every GPU the sidecar's own
    // writer puts in one, in order.
    const std::vector<nolt::GpuDevice> printed = {{0, "Vulkan0", "Große Karte", "gpu"}, {1, "Vulkan1", "", "igpu"}};
    // The newline imitates a printed line. The entries also cover a non-ASCII description and an
    // empty one, which must come back unchanged and not be dropped.
    auto read = sidecar_client::parse_gpu_devices(nolt::gpu_devices_json(printed) + "\n");
    ASSERT_TRUE(read.ok()) << read.error().chain();
    ASSERT_EQ(read->size(), printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*read)[i].index, printed[i].index);
        EXPECT_EQ((*read)[i].name, printed[i].name);
        EXPECT_EQ((*read)[i].description, printed[i].description);
        EXPECT_EQ((*read)[i].type, printed[i].type);
    }

    // From here the real binary is run, and an empty list has to count as success, not as a
    // failure to read.
    auto devices = sidecar_client::list_gpu_devices(nolt_binary());
    ASSERT_TRUE(devices.ok()) << devices.error().chain();
    EXPECT_TRUE(devices->empty());
}

}  // namespace
}  // namespace orlavinth::test
