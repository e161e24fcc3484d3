// What a terminal of 80 x 25 cells shows after a stream of output: enough of
// a VT100 (cursor moves, erasing, scrolling, deferred wrap) to render both a
// program that writes lines and a console that paints its screen.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

// Replays a program's output into a grid of cells and renders that grid as text for comparison.
// Each fed byte passes through one state machine whose state outlives the call, so an escape
// sequence or a multi-byte character may be split between two feeds. Characters are written at the
// cursor, and finished control sequences move the cursor or erase cells. The cursor's row stays
// inside the grid, but its column may stand one past the last cell while a wrap is pending.
class screen_model {
public:
    // blank() reads columns_, so columns_ must stay declared before cells_: members are
    // initialised in declaration order.
    screen_model(int rows = 25, int columns = 80) : rows_(rows), columns_(columns), cells_(rows, blank()) {}

    void feed(const std::string& bytes) {
        for (const char ch : bytes) take(static_cast<unsigned char>(ch));
    }

    // The rows as UTF-8 lines, without trailing blanks and blank last rows.
    std::string text() const {
        std::vector<std::string> lines;
        for (const std::u32string& row : cells_) {
            std::string line;
            for (const char32_t c : row) append_utf8(line, c);
            // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
            // erased.
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        return out;
    }

private:
    std::u32string blank() const { return std::u32string(static_cast<std::size_t>(columns_), U' '); }

    static void append_utf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // U+2551 (║) becomes E2 95 91: 2 from the top bits, then 0x15 and 0x11, six bits each.
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }

    void line_feed() {
        // The column is kept, so only a carriage return goes back to the left edge. On the last
        // row the top row is dropped and a blank one added, which keeps the row count constant.
        if (++row_ < rows_) return;
        row_ = rows_ - 1;
        cells_.erase(cells_.begin());
        cells_.push_back(blank());
    }

    void put(char32_t c) {
        // The wrap waits for the next character: with 80 columns, the 80th leaves column_ at 80
        // and only the 81st moves down. A full line followed by "\r\n" therefore leaves no empty
        // row.
        if (column_ >= columns_) {
            column_ = 0;
            line_feed();
        }
        cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(column_++)] = c;
    }

    void take(unsigned char b) {
        if (state_ == state::escape) {
            state_ = b == '[' ? state::control : state::text;
            parameters_.clear();
            return;
        }
        if (state_ == state::control) {
            if (b >= 0x40 && b <= 0x7E) {
                state_ = state::text;
                control(static_cast<char>(b));
            } else {
                parameters_.push_back(static_cast<char>(b));
            }
            return;
        }
        if (pending_ > 0) {
            code_ = code_ << 6 | (b & 0x3F);
            if (--pending_ == 0) put(code_);
            return;
        }
        if (b >= 0xC0) {
            pending_ = b >= 0xE0 ? (b >= 0xF0 ? 3 : 2) : 1;
            // Keeps the lead byte's payload: 0xE2 sets pending_ to 2, the mask is 0x0F and code_
            // starts at 2. Then 0x95 and 0x91 bring it to 0x2551.
            code_ = b & (0x3F >> pending_);
            return;
        }
        switch (b) {
        case 0x1B: state_ = state::escape; break;
        case '\r': column_ = 0; break;
        case '\n': line_feed(); break;
        case '\b': if (column_ > 0) --column_; break;
        // Moves to the next multiple of 8 without erasing: column 3 goes to 8, while 78 would give
        // 80 and is held at 79.
        case '\t': column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8); break;
        default:
            if (b >= 0x20) put(b);
        }
    }

    // A zero counts as absent: for ";7", index 0 gives `otherwise` and index 1 gives 7.
    int parameter(std::size_t index, int otherwise) const {
        std::vector<int> values{0};
        bool any = false;
        for (const char c : parameters_) {
            if (c == ';') values.push_back(0);
            else if (c >= '0' && c <= '9') values.back() = values.back() * 10 + (c - '0'), any = true;
        }
        return index < values.size() && any && values[index] != 0 ? values[index] : otherwise;
    }

    void control(char final) {
        if (!parameters_.empty() && parameters_[0] == '?') return;  // modes: the cursor's visibility
        const auto clamp_row = [&] { row_ = std::max(0, std::min(rows_ - 1, row_)); };
        const auto clamp_column = [&] { column_ = std::max(0, std::min(columns_ - 1, column_)); };
        // Bound to the row before any move, so only the erasing cases, which leave row_ alone, may
        // use it.
        auto& line = cells_[static_cast<std::size_t>(row_)];
        switch (final) {
        case 'A': row_ -= parameter(0, 1); clamp_row(); break;
        case 'B': row_ += parameter(0, 1); clamp_row(); break;
        case 'C': column_ += parameter(0, 1); clamp_column(); break;
        case 'D': column_ -= parameter(0, 1); clamp_column(); break;
        case 'G': column_ = parameter(0, 1) - 1; clamp_column(); break;
        case 'H':
        case 'f':
            // Positions arrive counted from 1: "3;10" means row_ 2, column_ 9, and no parameters
            // mean the top left corner.
            row_ = parameter(0, 1) - 1;
            column_ = parameter(1, 1) - 1;
            clamp_row();
            clamp_column();
            break;
        case 'K': {
            const int mode = parameter(0, 0);
            // Mode 0 erases from the cursor on, 1 up to and including it, other modes the whole
            // row. The limits matter when a wrap is pending: at column 80, mode 0 erases nothing.
            const int from = mode == 0 ? std::min(column_, columns_) : 0;
            const int to = mode == 1 ? std::min(column_ + 1, columns_) : columns_;
            for (int c = from; c < to; ++c) line[static_cast<std::size_t>(c)] = U' ';
            break;
        }
        case 'J':
            if (parameter(0, 0) == 2 || parameter(0, 0) == 3) {
                // The cursor stays where it is, so a program that wants to start at the top must
                // also send a move.
                for (auto& r : cells_) r = blank();
            } else if (parameter(0, 0) == 0) {
                for (int c = std::min(column_, columns_); c < columns_; ++c) line[static_cast<std::size_t>(c)] = U' ';
                for (int r = row_ + 1; r < rows_; ++r) cells_[static_cast<std::size_t>(r)] = blank();
            }
            break;
        default:
            break;  // colours and the rest change nothing that is read here
        }
    }

    enum class state { text, escape, control };
    int rows_;
    int columns_;
    std::vector<std::u32string> cells_;
    int row_ = 0;
    int column_ = 0;
    state state_ = state::text;
    std::string parameters_;
    // Continuation bytes still to come; code_ is written to a cell only when this reaches 0.
    int pending_ = 0;
    char32_t code_ = 0;
};

}  // namespace testing_support
