// The facility's PortAudio in a build with tests: the stand-in when ONDREL_TEST_PORTAUDIO names
// its device file, else the library.
#include <cstdlib>

#include "ondrel-studio-host/portaudio/stand_in.hpp"
#include "ondrel-studio-host/portaudio_calls.hpp"

namespace ondrel::host {

const PortAudioCalls& portaudio_calls() {
    static const PortAudioCalls& calls = [&]() -> const PortAudioCalls& {
        const char* file = std::getenv("ONDREL_TEST_PORTAUDIO");
        if (file && *file) return portaudio_stand_in(file);
        return portaudio_library();
    }();
    return calls;
}

}  // namespace ondrel::host
