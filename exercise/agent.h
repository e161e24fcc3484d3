// The exercise: a tour dialogue, the entry of an 8 x 5 array of reals with
// its sum and table, and a search of every second row, on one console.
#pragma once

#include "console/streams.h"

namespace agent {

// Plays the three scenes and returns the code of the last key pressed.
int run(console::session& io);

}  // namespace agent
