#include "app/engine/transport.hpp"
