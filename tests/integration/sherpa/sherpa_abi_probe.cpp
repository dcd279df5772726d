// Calls sherpa-onnx create functions in ways that may crash or exit(), so tests run it as a child process.
//
//   sherpa_abi_probe guard RECORD SHORT   zero-filled RECORD ending SHORT bytes early at a PROT_NONE page;
//                                         a library that reads past the bytes we give it faults
//   sherpa_abi_probe print RECORD         every printed member filled with a distinct value, debug = 1
//   sherpa_abi_probe load-wenet MODEL TOKENS
//
// RECORD: offline | online | diarization | extractor. Prints "created" or "null" on stdout, exits 0.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "abi_fields.hpp"
#include "engines/sherpa_handles.hpp"
#include "engines/sherpa_onnx.hpp"

namespace {

namespace engines = orlavinth::engines;
namespace abi = orlavinth::test::sherpa_abi;

int usage() {
    std::fputs("usage: sherpa_abi_probe guard RECORD SHORT | print RECORD | load-wenet MODEL TOKENS\n", stderr);
    return 2;
}

// Creates the library object from the record at `bytes` and reports whether it came back; the owner frees it.
bool create(std::string_view record, const std::byte* bytes) {
    if (record == "offline") {
        return engines::sherpa_create_offline_recognizer(*reinterpret_cast<const abi::Offline*>(bytes)).ok();
    }
    if (record == "online") {
        return engines::sherpa_create_online_recognizer(*reinterpret_cast<const abi::Online*>(bytes)).ok();
    }
    if (record == "diarization") {
        return engines::sherpa_create_offline_speaker_diarization(*reinterpret_cast<const abi::Diarization*>(bytes))
            .ok();
    }
    return engines::sherpa_create_speaker_embedding_extractor(*reinterpret_cast<const abi::Extractor*>(bytes)).ok();
}

const abi::RecordInfo* find_record(std::string_view name) {
    for (const abi::RecordInfo& r : abi::k_records) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

int report(bool created) {
    std::puts(created ? "created" : "null");
    return 0;
}

int guard(const abi::RecordInfo& record, std::size_t short_by) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* mem = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return 3;
    auto* base = static_cast<std::byte*>(mem);
    if (::mprotect(base + page, page, PROT_NONE) != 0) return 3;
    // Fresh anonymous memory is zero: the record is zero-filled up to the guard.
    return report(create(record.name, base + page - (record.size - short_by)));
}

int print(const abi::RecordInfo& record) {
    alignas(std::max_align_t) std::byte bytes[1024] = {};
    if (record.size > sizeof bytes) return 3;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        const abi::Field& f = record.fields[i];
        std::byte* at = bytes + f.offset;
        switch (f.kind) {
            case abi::Kind::text: {
                const char* text = f.member.data();  // from a string literal: terminated
                std::memcpy(at, &text, sizeof text);
                break;
            }
            case abi::Kind::integer: {
                const int32_t v = abi::integer_value(i);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case abi::Kind::real: {
                const float v = abi::real_value(i);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case abi::Kind::flag: {
                const int32_t v = abi::flag_value(record.fields, i);
                std::memcpy(at, &v, sizeof v);
                break;
            }
        }
    }
    return report(create(record.name, bytes));
}

int load_wenet(const char* model, const char* tokens) {
    SherpaOnnxOfflineRecognizerConfig config;
    config.feat_config = {16000, 80};
    config.model_config.wenet_ctc.model = model;
    config.model_config.tokens = tokens;
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.decoding_method = "greedy_search";
    return report(engines::sherpa_create_offline_recognizer(config).ok());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string_view mode = argv[1];
    if (mode == "load-wenet" && argc == 4) return load_wenet(argv[2], argv[3]);

    const abi::RecordInfo* record = find_record(argv[2]);
    if (record == nullptr) return usage();
    if (mode == "guard" && argc == 4) {
        const auto short_by = static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10));
        if (short_by > record->size) return usage();
        return guard(*record, short_by);
    }
    if (mode == "print" && argc == 3) return print(*record);
    return usage();
}
