// What the machine lets the program run on.
#pragma once

namespace quelvaro::cli {

// How many processors this program may run on at once (its affinity, as
// taskset or start /affinity set it); at least 1.
unsigned ProcessorsToRunOn();

}  // namespace quelvaro::cli
