#pragma once
// The host program: arguments, environment, the reader thread and the session's main loop.
namespace ondrel::host {

// The whole program. Returns the exit code: 0 on every specified path.
int host_main(int argc, char** argv);

}  // namespace ondrel::host
