#pragma once
// The JACK clients of this process, as libjack keeps them. Once one of them has heard its server
// end, the next client opened (on any thread, by us or by a library such as RtMidi or PortAudio)
// first closes and frees every client the process still holds: their handles then point to freed
// memory and must be neither used nor closed, whichever server they were on. libjack tells of such
// a sweep only on its error handler, which the functions here keep set and count.
//
// Every client is opened under a sweep count, and whoever holds it asks `jack_swept` before each
// call that reaches the client. Opens, closes and the calls between them that another thread's open
// could sweep from under them run with the clients held (`hold_jack_clients`), so that a check and
// the call it guards see the same clients.
#include <jack/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <type_traits>

namespace ondrel::driver {

// libjack's handlers: quiet, but for the line that tells of a sweep, which is counted. Set again
// after any library that sets handlers of its own (PortAudio does as it starts).
void hear_jack_library();

// The sweeps counted so far.
std::uint64_t jack_sweeps();

// Whether a client opened while the count was `born` was swept since.
inline bool jack_swept(std::uint64_t born) { return jack_sweeps() != born; }

// No client is opened, closed or swept by this process's calls while the lock is held. The lock is
// recursive; it is never taken on libjack's own threads (its callbacks), which a sweep stops.
std::unique_lock<std::recursive_mutex> hold_jack_clients();

// A client opened by us, with the sweep count it lives under.
struct JackClientHandle {
    jack_client_t* client = nullptr;
    std::uint64_t born = 0;
    explicit operator bool() const { return client != nullptr; }
    bool swept() const { return client && jack_swept(born); }
};

// jack_client_open with the clients held; the sweep it may have made is counted before `born` is read.
JackClientHandle open_jack_client(const char* name, jack_options_t options, jack_status_t* status);

// Closes the client unless it was swept (then freed already); whether it closed it.
bool close_jack_client(const JackClientHandle& handle);

// A client of a moment ("ondrel-studio-probe", never activated): opened, given to `use` and closed,
// with the clients held throughout. What `use` gave, or none when no server took the client (its
// status in `status`, when given).
template <class F>
auto with_probe_client(F&& use, jack_status_t* status = nullptr)
    -> std::optional<std::invoke_result_t<F, jack_client_t*>> {
    auto held = hold_jack_clients();
    jack_status_t ignored{};
    const JackClientHandle probe = open_jack_client("ondrel-studio-probe", JackNoStartServer, status ? status : &ignored);
    if (!probe) return std::nullopt;
    auto result = use(probe.client);
    close_jack_client(probe);
    return result;
}

}  // namespace ondrel::driver
