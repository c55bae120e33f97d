/*
 * Passes the arguments to `host_main` and returns its result as the exit status.
 */
#include "ondrel-studio-host/host.hpp"

int main(int argc, char** argv) { return ondrel::host::host_main(argc, argv); }
