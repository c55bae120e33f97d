#pragma once
// The audio facility over PortAudio. One instance initialises PortAudio (with the ALSA and JACK
// libraries' own diagnostics silenced, so standard error carries the host's lines only) and
// terminates it when the last stream and host object are gone.
#include <memory>

#include "ondrel-studio-host/audio_facility.hpp"

namespace ondrel::host {

// The facility's default host (JACK when a server runs, else ALSA). Never fails: when PortAudio
// cannot start, the host lists no device.
std::shared_ptr<FacilityHost> make_portaudio_host();
// The same, started only when first asked for anything.
std::shared_ptr<FacilityHost> make_deferred_portaudio_host();

}  // namespace ondrel::host
