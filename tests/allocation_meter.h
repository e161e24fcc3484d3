// The memory a test binary holds, as its operators new and delete see it:
// linking allocation_meter.cpp into a binary replaces them there with ones
// that count the bytes allocated and not yet freed. So only the tests that
// meter memory are linked with it, in a binary of their own: the others
// keep the sanitizers' operators, which catch a block freed by the wrong
// form.
#pragma once

#include <cstddef>

namespace testing_support::allocation_meter {

// The bytes held now.
std::size_t held();
// The most held at any moment since the last start_peak().
std::size_t peak();
void start_peak();

}  // namespace testing_support::allocation_meter
