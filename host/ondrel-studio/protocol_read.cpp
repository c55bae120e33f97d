#include "ondrel-studio/protocol.hpp"

namespace ondrel::protocol {

Result<Request> parse_request(std::string_view) { return error("not a message of protocol 1: not read yet"); }

}  // namespace ondrel::protocol
