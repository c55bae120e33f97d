#pragma once
// A stand-in for PortAudio's functions, for tests of the whole program on machines without sound
// hardware: one host named "ALSA" whose devices are the lines of a text file, read afresh each time
// the stand-in starts (as PortAudio reads the system's devices). A line is
//     name;input channels;output channels;rate,rate,...
// (blank lines and lines that begin with "#" are skipped). The first device with inputs is the
// default input, the first with outputs the default output. A started stream calls back at the
// pace of its rate on a thread of its own; its input carries a 220 Hz sine at half scale on every
// channel. A stream whose device leaves the file (the file is read again every 100 ms) stops
// calling and is no longer active, as a stream on an unplugged device. Rewrite the file whole
// (write another, then rename it over the first): a file read half-written lists a device gone.
#include <string>

#include "ondrel-studio-host/portaudio_calls.hpp"

namespace ondrel::host {

// The stand-in's functions over the device file at that path.
const PortAudioCalls& portaudio_stand_in(const std::string& device_file);

}  // namespace ondrel::host
