/*
 * Opens and closes libjack clients under one process-wide lock and counts sweeps by matching
 * libjack's error text. Each handle keeps the count read after its own open, so a later difference
 * marks its client as freed.
 */
#include "ondrel-driver/jack_clients.hpp"

#include <jack/jack.h>

#include <atomic>
#include <cstring>

namespace ondrel::driver {
namespace {

std::atomic<std::uint64_t> sweeps{0};

// What libjack writes just before it closes and frees the clients a process still holds.
constexpr const char* sweep_notice = "clients are still allocated";

void on_error(const char* text) {
    if (text && std::strstr(text, sweep_notice)) sweeps.fetch_add(1);
}
void on_info(const char*) {}

std::recursive_mutex& clients_mutex() {
    static auto* mutex = new std::recursive_mutex();  // reached by threads that outlive static destruction
    return *mutex;
}

}  // namespace

void hear_jack_library() {
    jack_set_error_function(on_error);
    jack_set_info_function(on_info);
}

std::uint64_t jack_sweeps() { return sweeps.load(); }

std::unique_lock<std::recursive_mutex> hold_jack_clients() { return std::unique_lock(clients_mutex()); }

JackClientHandle open_jack_client(const char* name, jack_options_t options, jack_status_t* status) {
    auto held = hold_jack_clients();
    // Set before the open, since a sweep inside jack_client_open shows only through the error
    // handler.
    hear_jack_library();
    jack_client_t* client = jack_client_open(name, options, status);
    // If this open sweeps and takes the count from 2 to 3, the new client is born at 3, while
    // handles born at 2 now read as swept.
    return {client, jack_sweeps()};
}

bool close_jack_client(const JackClientHandle& handle) {
    if (!handle) return false;
    auto held = hold_jack_clients();
    if (handle.swept()) return false;
    jack_client_close(handle.client);
    return true;
}

}  // namespace ondrel::driver
