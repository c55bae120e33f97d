#pragma once
// Standard input and output of the host: the line reader thread, the line writer, and the text
// helpers they need.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "ondrel-studio-host/event_channel.hpp"

namespace ondrel::host {

bool is_valid_utf8(std::string_view text);

// Removes Unicode white space (the White_Space property) at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// The longest line the reader takes whole: far above the largest asset the app sends (a long
// backing track as base64), and a bound on what a line with no end can make the host hold.
inline constexpr std::size_t max_line_bytes = std::size_t(256) << 20;
// How much of a longer line is kept, so that its request number can still be read.
inline constexpr std::size_t cut_line_start = 4096;

// The body of the reader thread: reads fd line by line and sends each line. A line ends at "\n";
// the "\n" and one "\r" before it are removed; a last line without "\n" still counts. A line longer
// than `max_line` is sent cut, its start only. Reading stops at the end of input, at a read error,
// at the first line that is not valid UTF-8 (which is not sent; a line on standard error tells
// why) and when the receiver has gone; then End is sent and the sender dropped.
void read_lines_up_to(int fd, EventSender sender, std::size_t max_line);
inline void read_lines(int fd, EventSender sender) { read_lines_up_to(fd, std::move(sender), max_line_bytes); }

// One diagnostic line on standard error: "ondrel-studio-host: " and the text.
void log_error(std::string_view text);

// Writes the line and "\n", then flushes. False when the write or the flush fails.
bool write_line(std::FILE* out, std::string_view line);

}  // namespace ondrel::host
