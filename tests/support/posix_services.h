// The tests' one way into the POSIX code: the real disk services that the
// test rig wraps, and the descriptor owner the helpers close their files
// with. Beside this header only the POSIX code's own tests (tests/os)
// include src/os; tests/layers/check_includes.sh holds every other test to
// it.
#pragma once

#include "os/posix_disk_services.h"
