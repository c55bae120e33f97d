#pragma once
// The PortAudio functions that the audio facility calls, as one table: the library itself in the
// program, or, in a build with tests, a stand-in that the environment asks for (a scripted list of
// devices, whose streams call back on threads of their own), so that a whole program can be driven
// through devices that come and go without sound hardware.
#include <portaudio.h>

namespace ondrel::host {

struct PortAudioCalls {
    PaError (*initialize)();
    PaError (*terminate)();
    PaHostApiIndex (*default_host_api)();
    const PaHostApiInfo* (*host_api_info)(PaHostApiIndex api);
    PaDeviceIndex (*host_api_device)(PaHostApiIndex api, int index);
    const PaDeviceInfo* (*device_info)(PaDeviceIndex device);
    PaError (*is_format_supported)(const PaStreamParameters* input, const PaStreamParameters* output, double rate);
    PaError (*open_stream)(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output,
                           double rate, unsigned long frames, PaStreamFlags flags, PaStreamCallback* callback,
                           void* user);
    PaError (*start_stream)(PaStream* stream);
    PaError (*abort_stream)(PaStream* stream);
    PaError (*close_stream)(PaStream* stream);
    PaError (*is_stream_active)(PaStream* stream);
    const char* (*error_text)(PaError error);
};

// The library's own functions.
const PortAudioCalls& portaudio_library();

// The table the facility uses: the stand-in when this build has one and ONDREL_TEST_PORTAUDIO
// names its device file, else the library. Read once.
const PortAudioCalls& portaudio_calls();

}  // namespace ondrel::host
