#pragma once
// One X server for a test program that runs windows of its own: Xvfb chooses a free display and
// writes its number to a pipe. It is started at the first call of `get` with the screen asked
// (width x height x depth) and ends with the program.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace ondrel::testing {

class XServer {
  public:
    static XServer& get(const char* screen) {
        static XServer server(screen);
        return server;
    }
    // ":N", or empty when Xvfb did not start.
    const std::string& display() const { return display_; }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

  private:
    explicit XServer(const char* screen) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        const std::string fd = std::to_string(pipeFds[1]);
        std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        close(pipeFds[1]);
        std::string number;
        pollfd reading{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (pid_ != 0 && poll(&reading, 1, 20000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XServer() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    pid_t pid_ = 0;
    std::string display_;
};

}  // namespace ondrel::testing
