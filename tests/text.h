// Texts of the tests: files read whole, and CP866 to and from the UTF-8 in
// which the tests keep them.
#pragma once

#include <string>

namespace testing_support {

std::string read_file(const std::string& path);

std::string to_cp866(const std::string& utf8);
std::string from_cp866(const std::string& cp866);

}  // namespace testing_support
