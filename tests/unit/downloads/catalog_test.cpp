/*
 * Looks up speech models by id in two catalogs and compares the records found with expected rows
 * of local file or folder, kind and download address. The addresses depend on two environment
 * variables, which the fixture sets before each test and removes afterwards, so the lookups belong
 * inside that fixture. The file stem made from a model id is checked separately, without the
 * fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "downloads/model_catalog.hpp"
#include "downloads/model_install.hpp"

namespace orlavinth {
namespace {

class Catalog : public ::testing::Test {
protected:
    // The last argument 1 overwrites a value already in the environment, so the expected addresses
    // hold whatever the machine has set.
    void SetUp() override {
        ::setenv("ORLAVINTH_MODEL_HUB_ORIGIN", "http://hub.test", 1);
        ::setenv("ORLAVINTH_CODE_HOST_ORIGIN", "http://code.test", 1);
    }
    // The variables are removed, not put back to an earlier value. Left in place they would reach
    // later tests in the same process.
    void TearDown() override {
        ::unsetenv("ORLAVINTH_MODEL_HUB_ORIGIN");
        ::unsetenv("ORLAVINTH_CODE_HOST_ORIGIN");
    }
};

TEST_F(Catalog, WhisperRowsNameTheirLocalFileAndRemoteLocation) {
    struct Case {
        const char* id;
        const char* file;
        const char* url;
    };
    const Case cases[] = {
        {"whisper-turbo", "ggml-large-v3-turbo.bin",
         "http://hub.test/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo.bin"},
        {"whisper-distil-large-v3", "ggml-distil-large-v3.bin",
         "http://hub.test/distil-whisper/distil-large-v3-ggml/resolve/main/ggml-model.bin"},
        {"whisper-distil-large-v3.5", "ggml-distil-large-v3.5.bin",
         "http://hub.test/distil-whisper/distil-large-v3.5-ggml/resolve/main/ggml-model.bin"},
    };
    for (const Case& c : cases) {
        const auto entry = downloads::find_whisper_model(c.id);
        // Ends the test before a missing entry could be dereferenced below.
        ASSERT_TRUE(entry) << c.id;
        EXPECT_EQ(entry->file, c.file);
        EXPECT_EQ(entry->url, c.url);
        EXPECT_FALSE(downloads::find_asr_model(c.id)) << c.id << " is in one catalog only";
    }
}

TEST_F(Catalog, ArchiveRecordsAndTheirArchiveNames) {
    struct Case {
        const char* id;
        const char* kind;
        const char* dir;
        const char* url;
    };
    const Case cases[] = {
        {"parakeet-tdt-v3", "parakeet", "parakeet-tdt-v3",
         "http://code.test/k2-fsa/sherpa-onnx/releases/download/asr-models/"
         "sherpa-onnx-nemo-parakeet-tdt-0.6b-v3-int8.tar.bz2"},
        {"qwen3-asr-0.6b-int8", "qwen3", "sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25",
         "http://code.test/k2-fsa/sherpa-onnx/releases/download/asr-models/"
         "sherpa-onnx-qwen3-asr-0.6B-int8-2026-03-25.tar.bz2"},
        {"sensevoice-small", "sensevoice", "sense-voice-small",
         "http://code.test/k2-fsa/sherpa-onnx/releases/download/asr-models/"
         "sherpa-onnx-sense-voice-zh-en-ja-ko-yue-int8-2025-09-09.tar.bz2"},
        {"streaming-nemotron-06b", "streaming", "sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-320ms-int8-2026-06-11",
         "http://code.test/k2-fsa/sherpa-onnx/releases/download/asr-models/"
         "sherpa-onnx-nemotron-3.5-asr-streaming-0.6b-320ms-int8-2026-06-11.tar.bz2"},
    };
    for (const Case& c : cases) {
        const auto entry = downloads::find_asr_model(c.id);
        ASSERT_TRUE(entry) << c.id;
        EXPECT_EQ(entry->kind, c.kind);
        EXPECT_EQ(entry->dir, c.dir);
        EXPECT_EQ(entry->url, c.url);
        EXPECT_FALSE(downloads::find_whisper_model(c.id)) << c.id << " is in one catalog only";
    }
}

TEST_F(Catalog, IdsMatchExactly) {
    // Near misses of real ids: other case, a trailing space, a bare kind name, and the empty
    // string. Neither catalog may trim, fold case or match a prefix.
    for (const char* id : {"Whisper-base", "whisper-base ", "parakeet", "", "PARAKEET-TDT-V3"}) {
        EXPECT_FALSE(downloads::find_whisper_model(id)) << id;
        EXPECT_FALSE(downloads::find_asr_model(id)) << id;
    }
}

TEST(ArchiveFileStem, OneUnderscorePerCharacter) {
    EXPECT_EQ(downloads::archive_file_stem("qwen3-asr-0.6b-int8"), "qwen3_asr_0_6b_int8");
    // The bytes between a and b are two for é, three for € and one for the slash. Counting
    // characters gives three underscores, counting bytes would give six.
    EXPECT_EQ(downloads::archive_file_stem("a\xC3\xA9\xE2\x82\xAC/b"), "a___b") << "é and € are one character each";
}

}  // namespace
}  // namespace orlavinth
