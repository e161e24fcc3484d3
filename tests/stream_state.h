// What the checks read of the console streams beyond what the program
// reads: an input's failure state and the rest of its typed line, an
// output's number format. The program needs none of it.
#pragma once

#include <string_view>

#include "console/streams.h"

namespace console {

struct stream_state {
    static unsigned rdstate(const istream& in) { return in.state_; }
    // Characters of the last typed line not yet read.
    static std::string_view buffered(const istream& in) { return std::string_view(in.line_).substr(in.next_); }
    static const number_format& format(const ostream& out) { return out.format_; }
};

}  // namespace console
