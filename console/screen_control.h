// The control sequences that the program sends to a terminal's screen, or
// to the page's terminal widget, which takes a terminal's.
#pragma once

#include <string_view>

namespace console {

// What clears the screen and puts the cursor in its top-left corner.
inline constexpr std::string_view clear_screen_sequence = "\x1b[H\x1b[2J";

}  // namespace console
