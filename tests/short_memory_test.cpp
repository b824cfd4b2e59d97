// Every program with too little memory: across the limits at which it starts, and across
// Tarvelo's store, each run that the system's loader could start ends with status 0 or 1 and
// at most one line on standard error, never with a signal or "terminate called", and never
// leaves a file beside "notas.txt".
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

constexpr std::size_t kKib = 1024;

struct Dialogue {
    const char* name;
    const char* variable;
    std::string input;
};

void PrintTo(const Dialogue& d, std::ostream* os) {
    *os << d.name;
}

transcript::Result run_within(const Dialogue& d, std::size_t limit) {
    transcript::Options options;
    options.program = std::getenv(d.variable);
    options.feed = transcript::Feed::file;
    options.arrangements.push_back(transcript::memory_limit(limit));
    options.timeout = std::chrono::seconds(120);
    return transcript::run(d.input, options);
}

// The least limit, to `step`, at which the dialogue ends with status 0.
std::size_t least_limit(const Dialogue& d, std::size_t step) {
    std::size_t low = 0;                    // fails
    std::size_t high = 4096 * 1024 * kKib;  // succeeds
    while (high - low > step) {
        const std::size_t middle = low + (high - low) / 2;
        (run_within(d, middle).status == 0 ? high : low) = middle;
    }
    return high;
}

// One run's end, as a user must be able to rely on it.
void expect_a_clean_end(const Dialogue& d, std::size_t limit) {
    const transcript::Result r = run_within(d, limit);
    SCOPED_TRACE(std::to_string(limit / kKib) + " KiB");
    if (r.status == 127) {
        return;  // the system's loader could not start it: no program of ours ends so
    }
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << ": " << r.err;
    const std::string prefix = std::string(d.name) + ": ";
    if (r.status == 1) {
        EXPECT_EQ(r.err.compare(0, prefix.size(), prefix), 0) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    EXPECT_TRUE(r.names.size() <= 1 && (r.names.empty() || r.names[0] == "notas.txt"))
        << r.names.size() << " files, the first " << r.names[0];
}

std::string students(int count) {
    std::string input = std::to_string(count) + "\n1\n";
    for (int i = 0; i < count; ++i) {
        input += "A-17\nAna\n7 8\n9\n10\n6\n5\n";
    }
    return input;
}

// Under the sanitizers no program starts within a limit on its address space, whatever the
// limit: this program, built with `clang++ -fsanitize=address,undefined`, run under `ulimit -v`
// of 8000 KiB dies of SIGSEGV (status 139), and of 1000000 KiB, 16000000 KiB and 100000000 KiB
// ends with "ReserveShadowMemoryRange failed while trying to map 0xdfff0001000 bytes" and
// SIGABRT (status 134):
//   int main() { return 0; }
[[maybe_unused]] const char* const kSanitizers =
    "the sanitizers can't start within any limit on address space";

class ShortMemory : public testing::TestWithParam<Dialogue> {};

// From well below the least limit at which the dialogue goes through to above it, 10 KiB at a
// time: the loader's window, the start, the first allocations and the store.
TEST_P(ShortMemory, EveryRunThatStartsEndsCleanly) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << kSanitizers;
#endif
    const Dialogue& d = GetParam();
    const std::size_t least = least_limit(d, 10 * kKib);
    for (std::size_t limit = least - 400 * kKib; limit <= least + 100 * kKib; limit += 10 * kKib) {
        expect_a_clean_end(d, limit);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShortMemory,
    testing::Values(Dialogue{"tarvelo", "TARVELO", students(1)},
                    Dialogue{"brudanza", "BRUDANZA", "Ana\n30\nX\n1\n2\n3\n4\n5\n6\n7\n"},
                    Dialogue{"quilomar", "QUILOMAR", "2.5\n"},
                    Dialogue{"galdeco", "GALDECO", "3 9 4\n"},
                    Dialogue{"fernalda", "FERNALDA", "2.5\n3\n"},
                    Dialogue{"morvisca", "MORVISCA", "86400\n"}),
    [](const testing::TestParamInfo<Dialogue>& param) { return std::string(param.param.name); });

// Real numbers with more significant digits than a short text holds, in each program that
// reads one.
INSTANTIATE_TEST_SUITE_P(
    LongReals, ShortMemory,
    testing::Values(Dialogue{"brudanza", "BRUDANZA",
                             "Ana\n30\nX\n1\n2\n3\n4\n5\n1500.123456789012345678\n7\n"},
                    Dialogue{"quilomar", "QUILOMAR", "2.50000000000000000001\n"},
                    Dialogue{"fernalda", "FERNALDA", "2.345678901234567890\n3\n"}),
    [](const testing::TestParamInfo<Dialogue>& param) { return std::string(param.param.name); });

// No students at all: the store alone, an empty file.
INSTANTIATE_TEST_SUITE_P(NoStudents, ShortMemory,
                         testing::Values(Dialogue{"tarvelo", "TARVELO", students(0)}),
                         [](const testing::TestParamInfo<Dialogue>& param) {
                             return std::string(param.param.name);
                         });

// A million students: across the limits where their records fit but little else does.
TEST(ShortMemory, TarvelosStoreOfAMillionStudentsEndsCleanly) {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << kSanitizers;
#endif
    const Dialogue d{"tarvelo", "TARVELO", students(1000000)};
    const std::size_t least = least_limit(d, 20 * kKib);
    for (std::size_t limit = least - 100 * kKib; limit <= least + 400 * kKib; limit += 20 * kKib) {
        expect_a_clean_end(d, limit);
    }
}

}  // namespace
