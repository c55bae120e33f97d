// The facility's PortAudio in a build without tests: the library, always.
#include "ondrel-studio-host/portaudio_calls.hpp"

namespace ondrel::host {

const PortAudioCalls& portaudio_calls() { return portaudio_library(); }

}  // namespace ondrel::host
