// The codes that a key wait returns: a key's CP866 byte, 0 to 255, and
// these few with a meaning of their own.
#pragma once

namespace console {

// The code of the end of input: once the input has ended, every key wait
// returns it at once.
inline constexpr int end_of_input_key = 4;
inline constexpr int enter_key = 13;
inline constexpr int escape_key = 27;
// The code of a key that gives no single character: arrows, function keys,
// Alt with a key.
inline constexpr int no_character_key = 0;

// The key of one byte taken at a key wait: the byte itself, and Enter
// whether it is a carriage return or a line feed.
constexpr int key_of_byte(unsigned char byte) { return byte == '\r' || byte == '\n' ? enter_key : byte; }

}  // namespace console
