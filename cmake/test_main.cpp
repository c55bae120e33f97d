// The main of every test program: sets the program's test environment ("NAME=value" entries
// separated by "|", given at build time), then runs the tests. It is weak, so a test program that
// needs a main of its own (one that makes an application object first, say) defines one.
#include <gtest/gtest.h>

#include "cmake/test_output.hpp"
#include "test_build.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Empties a test's output folder as it starts; when it fails, keeps the log of the sound server
// the test ran on (ONDREL_JACK_LOG names it for the programs that run on one).
class KeepWhatShowsTheCause : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        ondrel::testing::noteStartedTest(test);
        std::error_code error;
        std::filesystem::remove_all(ondrel::testing::testOutputFolder(), error);
    }
    void OnTestEnd(const testing::TestInfo& test) override {
        if (!test.result()->Failed()) return;
        if (const char* log = std::getenv("ONDREL_JACK_LOG"))
            ondrel::testing::keepFileForTheFailure(log, "jackd.log", "the JACK server's log");
    }
};

}  // namespace

#ifndef ONDREL_TEST_ENVIRONMENT
#define ONDREL_TEST_ENVIRONMENT ""
#endif

__attribute__((weak)) int main(int argc, char** argv) {
    const std::string entries = ONDREL_TEST_ENVIRONMENT;
    std::size_t start = 0;
    while (start < entries.size()) {
        std::size_t end = entries.find('|', start);
        if (end == std::string::npos) end = entries.size();
        const std::string entry = entries.substr(start, end - start);
        if (const auto eq = entry.find('='); eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new KeepWhatShowsTheCause);
    return RUN_ALL_TESTS();
}
