#pragma once
// The session's audio settings and what an inspection of the devices makes of them.
#include <cstdint>
#include <string>

#include "ondrel-studio/protocol.hpp"

namespace ondrel::host {

// Empty device ids mean the system's default devices; a rate or buffer size of 0 the device's own.
struct AudioSettings {
    std::string input_device;
    std::string output_device;
    std::string input_port;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_size = 0;
    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

// The settings an open would use, and the device fields of an Io (device lists, rates, buffer sizes,
// input ports) filled in; every other Io field is left at its default.
struct Inspection {
    AudioSettings settings;
    protocol::Io io;
};

}  // namespace ondrel::host
