#include "ondrel-studio-host/host.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "ondrel-studio-host/lines.hpp"
#include "ondrel-studio-host/main_loop.hpp"
#include "ondrel-studio-host/session.hpp"

namespace ondrel::host {

namespace {

bool has_argument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (wanted == argv[i]) return true;
    }
    return false;
}

void run_loop(Session& session, EventReceiver& receiver) {
    run_main_loop(session, {receiver, [] { return Clock::now(); },
                            [](std::string_view line) { return write_line(stdout, line); }});
}

void run_silent(Session& session, EventReceiver& receiver) { run_loop(session, receiver); }

void run(bool deferred, EventReceiver& receiver, EventSender midi_sender) {
    auto backend = make_backend(std::getenv("ONDREL_DRIVER"));
    auto session = deferred ? Session::deferred(std::move(backend)) : Session::open_default(std::move(backend));
    const char* midi = std::getenv("ONDREL_MIDI");
    if (midi && std::string_view(midi) == "off") {
        midi_sender.reset();
    } else {
        // MIDI ports and controller profiles are not part of this host yet: no ports object is
        // attached, and the engine keeps reporting that it reads no MIDI.
        midi_sender.reset();
    }
    run_loop(*session, receiver);
}

}  // namespace

int host_main(int argc, char** argv) {
    // A reader that closes our standard output must make the next write fail, not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    EventChannel channel = make_event_channel();
    try {
        std::thread(read_lines, 0, channel.sender).detach();
    } catch (const std::system_error& e) {
        log_error(std::string("cannot start the input reader: ") + e.what());
        return EXIT_FAILURE;
    }

    flockfile(stdout);
    if (has_argument(argc, argv, "--silent")) {
        channel.sender.reset();
        auto session = Session::silent();
        run_silent(*session, channel.receiver);
    } else {
        run(has_argument(argc, argv, "--deferred-audio"), channel.receiver, std::move(channel.sender));
    }
    funlockfile(stdout);
    return 0;
}

}  // namespace ondrel::host
