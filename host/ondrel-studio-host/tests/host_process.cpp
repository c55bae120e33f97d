/*
 * Runs the engine host as a child process and talks to it over three pipes, one for each standard
 * stream. Lines are written to its input and read back from its output under a deadline, while its
 * standard error gathers in a buffer. The destructor closes the input, waits for the child to end
 * and kills it if it does not, so that no process is left behind.
 */
#include "host_process.hpp"
#include "cmake/test_output.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace ondrel::host::testing {

namespace {

void pipe_or_throw(int fds[2]) {
    // Close-on-exec keeps the parent's pipe ends out of the child. The copies made by dup2 below
    // do not carry the flag, so the child keeps its 0, 1 and 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

HostProcess::HostProcess(std::vector<std::string> arguments) {
    int in[2], out[2], err[2];
    pipe_or_throw(in);
    pipe_or_throw(out);
    pipe_or_throw(err);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const std::string program = std::string(ONDREL_BIN_DIR) + "/ondrel-studio-host";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The child's ends are closed by now. A write end of its output left open here would keep
    // read_line from ever seeing end of file.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
}

HostProcess::~HostProcess() {
    close_input();
    // wait also gives -1 for a child that a signal ended, so ended_ decides: a child already
    // reaped must not be signalled, as its pid may belong to another process.
    if (wait(std::chrono::milliseconds(3000)) == -1 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_output();
    // A test that failed keeps all the host wrote to standard error, its end included.
    if (::testing::Test::HasFailure())
        ondrel::testing::keepForTheFailure("host-" + std::to_string(pid_) + ".stderr", "the engine host's standard error", error_text());
    if (err_ >= 0) ::close(err_);
}

void HostProcess::write_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part of the bytes, so the loop goes on with the rest. After
        // close_input the descriptor is -1 and this throws.
        const ssize_t n = ::write(in_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("write to the host failed");
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

void HostProcess::write_line(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    write_raw(text);
}

void HostProcess::close_input() {
    if (in_ >= 0) ::close(in_);
    // Marks the end as closed, so the destructor's second call does nothing.
    in_ = -1;
}

void HostProcess::close_output() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

std::optional<std::string> HostProcess::read_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looked at before the deadline and the descriptor, so lines already received can be read
        // even with no time left or after close_output. One read may bring several lines: of
        // "a\nb\nc", a and b are returned in turn and c waits for its newline.
        if (const auto at = out_buffer_.find('\n'); at != std::string::npos) {
            std::string line = out_buffer_.substr(0, at);
            out_buffer_.erase(0, at + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        // End of file or an error: an unfinished line stays in the buffer and is not returned.
        if (n <= 0) return std::nullopt;
        out_buffer_.append(buffer, std::size_t(n));
    }
}

// Takes what is there without waiting, as the descriptor is non-blocking, and returns everything
// gathered since the start.
std::string HostProcess::error_text() {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0) err_buffer_.append(buffer, std::size_t(n));
    return err_buffer_;
}

int HostProcess::wait(std::chrono::milliseconds timeout) {
    // A child can be reaped once, so later calls answer from the stored code.
    if (ended_) return exit_code_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Checked before the deadline, so a timeout of zero still notices a child that has ended.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            ended_ = true;
            exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exit_code_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        // Polling the child's end: there is no descriptor to wait on for it.
        ::usleep(2000);
    }
}

}  // namespace ondrel::host::testing
