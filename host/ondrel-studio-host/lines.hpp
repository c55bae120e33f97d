#pragma once
// Standard input and output of the host: the line reader thread, the line writer, and the text
// helpers they need.
#include <cstdio>
#include <string>
#include <string_view>

#include "ondrel-studio-host/event_channel.hpp"

namespace ondrel::host {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The body of the reader thread: reads fd line by line and sends each line. A line ends at "\n";
// the "\n" and one "\r" before it are removed; a last line without "\n" still counts. Reading stops
// at the end of input, at a read error, at the first line that is not valid UTF-8 (which is not
// sent) and when the receiver has gone; then End is sent and the sender dropped.
void read_lines(int fd, EventSender sender);

// One diagnostic line on standard error: "ondrel-studio-host: " and the text.
void log_error(std::string_view text);

// Writes the line and "\n", then flushes. False when the write or the flush fails.
bool write_line(std::FILE* out, std::string_view line);

}  // namespace ondrel::host
