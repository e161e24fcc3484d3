// Texts of the tests: files read whole, CP866 to and from the UTF-8 in
// which the tests keep them, and long texts made of a short one.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

std::string read_file(const std::string& path);

std::string to_cp866(const std::string& utf8);
std::string from_cp866(const std::string& cp866);

// `text` `n` times over.
std::string repeated(std::size_t n, const std::string& text);

}  // namespace testing_support
