#pragma once
#include "app/protocol/request.hpp"

#include <vector>

namespace ondrel::app {

struct RequestSample {
    const char* name;
    Command command;
    const char* fields;  // the line's fields after "id" and "type", without the braces
};

// Every one of the 41 commands, with its optional keys at their defaults and, where it has any,
// once more with all of them present.
const std::vector<RequestSample>& requestSamples();

}  // namespace ondrel::app
