#pragma once
// What a failing test leaves behind to show its cause: files in a folder of its own,
// <build>/test-output/<suite>.<test>/, each announced on standard error by its path, so that the
// test's output (which ctest prints on a failure) tells where to look. The folder is emptied when
// the test starts, so it holds only what the last run of that test left.
#include <gtest/gtest.h>

#include "test_build.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace ondrel::testing {

// A test's folder name: "Suite.Name", a parameterised test's "/" made "-".
inline std::string folderNameOf(const ::testing::TestInfo& test) {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name)
        if (c == '/') c = '-';
    return name;
}
// The folder name of the test that started last, as a listener's OnTestStart notes it (empty
// before): a listener of a test's results cannot ask gtest, which holds the lock that
// current_test_info takes while it reports a result.
inline std::string& startedTest() {
    static std::string name;
    return name;
}
inline void noteStartedTest(const ::testing::TestInfo& test) {
    startedTest() = folderNameOf(test);
}

// The folder of the running test ("<build>/test-output/Suite.Name"), or of the test program when
// no test runs.
inline std::filesystem::path testOutputFolder() {
    std::string name = startedTest();
    if (name.empty()) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        name = test ? folderNameOf(*test) : "program";
    }
    return std::filesystem::path(ONDREL_BIN_DIR).parent_path() / "test-output" / name;
}

// Writes the text into the running test's folder under that file name and says where; true when
// the file was written whole.
inline bool keepForTheFailure(std::string_view fileName, std::string_view what, std::string_view text) {
    const std::filesystem::path folder = testOutputFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::filesystem::path path = folder / std::string(fileName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    const bool whole = static_cast<bool>(out);
    std::fprintf(stderr, "[   KEPT   ] %.*s: %s%s\n", int(what.size()), what.data(), path.c_str(),
                 whole ? "" : " (could not be written whole)");
    return whole;
}

// The same for a file that exists already (a server's log): copied into the folder.
inline bool keepFileForTheFailure(const std::filesystem::path& from, std::string_view fileName, std::string_view what) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "[   KEPT   ] %.*s: none, %s cannot be read\n", int(what.size()), what.data(), from.c_str());
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return keepForTheFailure(fileName, what, text);
}

}  // namespace ondrel::testing
