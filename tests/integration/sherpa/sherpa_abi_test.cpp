// Our record layouts checked against the library itself, in a child process (sherpa_abi_probe):
// how far it reads each record, and where it finds each member.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "abi_fields.hpp"
#include "config_printout.hpp"
#include "sherpa_fixtures.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

namespace orlavinth::test {
namespace {

namespace abi = sherpa_abi;

ChildResult run_probe(const TempDir& dir, std::initializer_list<std::string> args) {
    std::vector<std::string> argv{abi_probe_path()};
    for (const std::string& a : args) argv.push_back(a);
    ChildOptions options = private_child_options(dir);
    // In a sanitizer build the fault must still end the probe by SIGSEGV, not by AddressSanitizer's report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":handle_segv=0");
    return run_child(argv, options);
}

TEST(SherpaAbiProbe, LibraryReadsEachRecordExactlyToItsDeclaredEnd) {
    TempDir dir;
    for (const abi::RecordInfo& record : abi::k_records) {
        SCOPED_TRACE(std::string(record.name) + ", " + std::to_string(record.size) + " bytes");
        // Every byte we declare is there: the library stops in time and, lacking models, returns null.
        const ChildResult whole = run_probe(dir, {"guard", std::string(record.name), "0"});
        EXPECT_TRUE(whole.succeeded()) << whole.describe() << "\n" << whole.err;
        EXPECT_EQ(whole.out, "null\n");
        // Eight bytes fewer and the library reaches the guard page: the record is no bigger than declared,
        // and the probe can see a record that is too small.
        const ChildResult short_by_8 = run_probe(dir, {"guard", std::string(record.name), "8"});
        EXPECT_TRUE(short_by_8.signaled && short_by_8.signal == SIGSEGV) << short_by_8.describe();
    }
}

std::string expected_print(const abi::RecordInfo& record, std::size_t i) {
    const abi::Field& f = record.fields[i];
    std::ostringstream os;
    switch (f.kind) {
        case abi::Kind::text:
            os << f.member;
            break;
        case abi::Kind::integer:
            os << abi::integer_value(i);
            break;
        case abi::Kind::real:
            os << abi::real_value(i);
            break;
        case abi::Kind::flag:
            os << (abi::flag_value(record.fields, i) != 0 ? "True" : "False");
            break;
    }
    return os.str();
}

TEST(SherpaAbiProbe, DebugPrintoutShowsEveryMemberUnderItsOwnName) {
    TempDir dir;
    for (const abi::RecordInfo& record : abi::k_records) {
        SCOPED_TRACE(std::string(record.name));
        const ChildResult r = run_probe(dir, {"print", std::string(record.name)});
        ASSERT_TRUE(r.succeeded()) << r.describe() << "\n" << r.err;
        const std::optional<ConfigPrintout> printed = parse_config_printout(r.err, record.printed);
        ASSERT_TRUE(printed.has_value()) << "no " << record.printed << " printout in:\n" << r.err;
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const abi::Field& f = record.fields[i];
            const auto found = printed->find(f.printed);
            ASSERT_NE(found, printed->end()) << f.printed << " is not in the printout:\n" << r.err;
            EXPECT_EQ(found->second, expected_print(record, i)) << "our " << f.member << " shows as " << f.printed;
        }
    }
}

TEST(SherpaModelLoading, MissingMetadataEndsTheProcessWhereABadFileOnlyFails) {
    TempDir dir;
    ASSERT_TRUE(write_sherpa_models(dir, {"wenet_ctc", "wenet_ctc_no_metadata"}));
    const std::string tokens = (dir / "wenet_ctc/tokens.txt").string();
    const std::string not_onnx = (dir / "not_onnx.onnx").string();
    std::ofstream(not_onnx) << "this is not a model\n";

    struct Case {
        std::string model;
        bool exits_255;  // else: exits 0 having printed the verdict
        const char* verdict;
        const char* err_part;
    };
    const Case cases[] = {
        {(dir / "wenet_ctc/model.onnx").string(), false, "created\n", ""},
        {not_onnx, false, "null\n", ""},
        {(dir / "wenet_ctc_no_metadata/model.onnx").string(), true, "", "vocab_size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const ChildResult r = run_probe(dir, {"load-wenet", c.model, tokens});
        ASSERT_TRUE(r.exited) << r.describe();
        EXPECT_EQ(r.exit_code, c.exits_255 ? 255 : 0) << r.err;
        EXPECT_EQ(r.out, c.verdict);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace orlavinth::test
