/*
 * Binds the call table to the linked PortAudio library, built once and shared by reference.
 */
#include "ondrel-studio-host/portaudio_calls.hpp"

namespace ondrel::host {

const PortAudioCalls& portaudio_library() {
    // Entries match the struct's fields by position: Pa_StartStream, Pa_AbortStream and
    // Pa_CloseStream share one signature, so swapping them would still compile.
    static const PortAudioCalls calls{Pa_Initialize,  Pa_Terminate,       Pa_GetDefaultHostApi,
                                      Pa_GetHostApiInfo, Pa_HostApiDeviceIndexToDeviceIndex, Pa_GetDeviceInfo,
                                      Pa_IsFormatSupported, Pa_OpenStream, Pa_StartStream,
                                      Pa_AbortStream, Pa_CloseStream,     Pa_IsStreamActive,
                                      Pa_GetErrorText};
    return calls;
}

}  // namespace ondrel::host
