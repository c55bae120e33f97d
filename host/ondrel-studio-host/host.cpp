#include "ondrel-studio-host/host.hpp"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/main_loop.hpp"
#include "ondrel-studio-host/midi.hpp"
#include "ondrel-studio-host/session.hpp"

namespace ondrel::host {

namespace {

bool has_argument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (wanted == argv[i]) return true;
    }
    return false;
}

std::unique_ptr<Session> make_session(int argc, char** argv) {
    if (has_argument(argc, argv, "--silent")) return Session::silent();
    auto backend = make_backend(std::getenv("ONDREL_DRIVER"));
    if (has_argument(argc, argv, "--deferred-audio")) return Session::deferred(std::move(backend));
    return Session::open_default(std::move(backend));
}

// SIGTERM and SIGINT end the host as the end of its input does: a thread of their own takes them
// and sends End, so the main loop closes the session and the program exits 0. Called before any
// other thread starts, so that every thread made later keeps them blocked as well.
bool end_on_signals(const EventSender& sender) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    try {
        std::thread([set, sender] {
            int signal = 0;
            if (sigwait(&set, &signal) == 0) (void)sender.send(EndEvent{});
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return false;
    }
    return true;
}

}  // namespace

int host_main(int argc, char** argv) {
    // A reader that closes our standard output must make the next write fail, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    EventChannel channel = make_event_channel();
    if (!end_on_signals(channel.sender)) log_error("cannot wait for signals: they end the host at once");
    try {
        std::thread(read_lines, 0, channel.sender).detach();
    } catch (const std::system_error& e) {
        log_error(std::string("cannot start the input reader: ") + e.what());
        return EXIT_FAILURE;
    }

    flockfile(stdout);
    {
        const std::unique_ptr<Session> session = make_session(argc, argv);
        session->build_off_the_loop(true, channel.sender);
        // A device session reads MIDI unless ONDREL_MIDI is "off"; its input connections post on
        // clones of the kept sender, which goes before the loop starts.
        if (!has_argument(argc, argv, "--silent"))
            start_midi(*session, channel.sender, std::getenv("ONDREL_MIDI"), std::getenv("ONDREL_MIDI_PROFILES"));
        channel.sender.reset();
        run_main_loop(*session, {channel.receiver, [] { return Clock::now(); },
                                 [](std::string_view line) { return write_line(stdout, line); }});
    }
    funlockfile(stdout);
    return 0;
}

}  // namespace ondrel::host
