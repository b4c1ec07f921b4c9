#pragma once

// The port rules moved down to the core so that the settings can share
// them; this name stays until its last user includes the core one.
#include "core/tcp_port.h"
