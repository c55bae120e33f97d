#pragma once
// Opens a JACK client of a test's own. A server on a loaded machine can time out one opening and
// take the next, so a failed opening is tried again, a quarter of a second later, for two seconds
// before the test is told that there is no client.
#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace ondrel::testing {

// `server` names the server; none takes the one that JACK_DEFAULT_SERVER names.
inline jack_client_t* openTestClient(const char* name, const char* server = nullptr) {
    constexpr int tries = 8;
    for (int attempt = 0;; ++attempt) {
        jack_status_t status{};
        jack_client_t* client =
            server ? jack_client_open(name, jack_options_t(JackNoStartServer | JackServerName), &status, server)
                   : jack_client_open(name, JackNoStartServer, &status);
        if (client || attempt + 1 == tries) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

}  // namespace ondrel::testing
