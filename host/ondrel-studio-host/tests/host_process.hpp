#pragma once
// Test helper: runs the real ondrel-studio-host with piped standard streams, writes lines to it and
// reads its lines with a timeout.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::host::testing {

class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> arguments = {"--silent"});
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Writes the text and "\n" (raw bytes, as given).
    void write_line(std::string_view line);
    void write_raw(std::string_view bytes);
    void close_input();
    void close_output();

    // The next line of standard output, or none when none came within the timeout or the output ended.
    std::optional<std::string> read_line(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Everything written to standard error so far (non-blocking).
    std::string error_text();
    // Waits for the program to end; its exit code, or -1 when it did not end in time or was killed.
    // The default limit is one against a hang only: a host under the sanitizers on a loaded machine
    // can take many seconds to close its streams and check its memory on the way out.
    int wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_buffer_;
    std::string err_buffer_;
    bool ended_ = false;
    int exit_code_ = -1;
};

}  // namespace ondrel::host::testing
