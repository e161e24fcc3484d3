/*
 * Moves bytes between the devices and the program's values. Input comes in chunks, joins a queue
 * shared by line reads and key reads, and is handed to the parsers one line at a time through peek
 * and advance. The parsers record failures in state bits that nothing here clears, so after the
 * first one, or after the end of input is met, later reads are refused. Output items are padded,
 * gathered in a pending string and written when the device is interactive, the string is full or a
 * flush is asked for.
 */
#include "console/streams.h"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

constexpr std::size_t read_chunk = 64 * 1024;

// An exponent's digits stop counting here: every larger exponent already
// puts the value beyond the extended range, and the exponent's accumulator
// cannot overflow.
constexpr long long exponent_ceiling = 1'000'000'000;

bool is_white_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value is checked against the base last, so '8' in base 8 gives -1 just as a letter or the
// end of input does, and digit loops stop on it.
int digit_value(int c, unsigned base) {
    int value = -1;
    if (is_digit(c)) value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < static_cast<int>(base) ? value : -1;
}

}  // namespace

// ---------------------------------------------------------------- devices

byte_stream_input::byte_stream_input(bool utf8) {
    if (utf8) decoder_ = std::make_unique<cp866::utf8_decoder>();
}

// Called once every byte read has been handed over.
bool byte_stream_input::refill() {
    if (ended_) return false;
    if (!chunk_) chunk_.reset(new char[read_chunk]);  // uninitialised, as it is read into
    const std::size_t n = decoder_ ? read_utf8(chunk_.get(), read_chunk) : read_bytes(chunk_.get(), read_chunk);
    if (n == 0) ended_ = true;
    ahead_.push(std::string_view(chunk_.get(), n));
    return n != 0;
}

// Reads until at least one character is whole, or the stream ends.
std::size_t byte_stream_input::read_utf8(char* buffer, std::size_t size) {
    const std::size_t piece_size = size - cp866::utf8_decoder::longest_kept;
    if (!undecoded_) undecoded_.reset(new char[piece_size]);  // uninitialised, as it is read into
    for (;;) {
        const std::size_t n = read_bytes(undecoded_.get(), piece_size);
        // When finish still gives bytes, refill sees a count above zero and comes here again
        // later, so read_bytes may be called once more after it has returned 0.
        if (n == 0) return decoder_->finish(buffer);
        const std::size_t decoded = decoder_->decode(std::string_view(undecoded_.get(), n), buffer);
        // A piece may hold only part of a character. Returning its 0 would make refill take the
        // stream as ended.
        if (decoded != 0) return decoded;
    }
}

bool byte_stream_input::read_line(std::string& line) {
    line.clear();
    // A last line without a line feed is still returned as a line; false is left for an end with
    // nothing before it.
    while (!ahead_.pop_line(line))
        if (!refill()) return !line.empty();
    drop_carriage_return_before_feed(line);
    return true;
}

void drop_carriage_return_before_feed(std::string& line) {
    if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
}

// The end of the stream is never ahead: a key wait at it still writes what
// was said before it, as every wait that reads the stream does.
std::optional<int> byte_stream_input::key_ahead() {
    if (ahead_.empty()) return std::nullopt;
    const int key = key_of_byte(static_cast<unsigned char>(ahead_.bytes().front()));
    ahead_.drop(1);
    return key;
}

int byte_stream_input::wait_for_key() {
    if (ahead_.empty() && !refill()) return end_of_input_key;
    // The dereference holds because refill returns true only after queueing at least one byte.
    return *key_ahead();
}

// ---------------------------------------------------------------- output

ostream::ostream(output_device& device) : device_(device) {}

// A width serves one item and is then reset: after setw(5), "42" gets three spaces before it. A
// longer text is never cut, and a negative width counts as none.
void ostream::put_item(std::string_view text) {
    const std::size_t width = format_.width > 0 ? static_cast<std::size_t>(format_.width) : 0;
    format_.width = 0;
    if (width > text.size()) pending_.append(width - text.size(), ' ');
    pending_.append(text);
    if (device_.interactive() || pending_.size() >= buffer_capacity) flush();
}

void ostream::flush() {
    if (pending_.empty()) return;
    // Taken out first: a device that fails throws, and what it refused must
    // not be offered again by a later flush.
    const std::string out = std::move(pending_);
    pending_.clear();
    device_.write(out);
}

ostream& ostream::operator<<(const char* text) {
    put_item(text);
    return *this;
}

ostream& ostream::operator<<(char byte) {
    put_item(std::string_view(&byte, 1));
    return *this;
}

ostream& ostream::operator<<(int number) {
    char digits[12];
    char* p = std::end(digits);
    // Negating in unsigned arithmetic keeps the lowest int defined: its magnitude, 2147483648,
    // does not fit an int.
    unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) *--p = '-';
    put_item(std::string_view(p, static_cast<std::size_t>(std::end(digits) - p)));
    return *this;
}

ostream& ostream::operator<<(single number) {
    put_item(render(number.value(), format_.notation).view());
    return *this;
}

ostream& endl(ostream& out) {
    // The line feed goes through put_item like any other item, so it uses up a width still
    // waiting.
    out << '\n';
    out.flush();
    return out;
}

ostream& fixed(ostream& out) {
    out.notation(floatfield::fixed);
    return out;
}

ostream& scientific(ostream& out) {
    out.notation(floatfield::scientific);
    return out;
}

// ---------------------------------------------------------------- input

istream::istream(input_device& device, ostream* tie) : device_(device), tie_(tie) {}

void istream::flush_tie() {
    if (tie_) tie_->flush();
}

// Looks without consuming, and asks the device for a line only when the current one is used up.
// Bytes come back as 0 to 255, so that byte 0xFF is not mistaken for the end, -1.
int istream::peek() {
    if (next_ == line_.size()) {
        next_ = 0;
        if (!device_.read_line(line_)) {
            line_.clear();
            return -1;
        }
    }
    return static_cast<unsigned char>(line_[next_]);
}

int istream::skip_white_space() {
    int c = peek();
    while (is_white_space(c)) {
        advance();
        c = peek();
    }
    return c;
}

istream& istream::getline(char* target, std::ptrdiff_t size, char delim) {
    // Unread characters mean no wait for typing, so the prompt is flushed only when a new line is
    // needed.
    if (next_ == line_.size()) flush_tie();
    if (size <= 0) {
        state_ |= failbit;
        return *this;
    }
    std::ptrdiff_t stored = 0;
    if (state_ != goodbit) {
        state_ |= failbit;
    } else {
        // With size 5, "abcdef" stores "abcd" and leaves "ef" for the next read, with no failure
        // set. A line of exactly size - 1 characters leaves its delimiter behind, and the next
        // getline then reads an empty line.
        while (stored < size - 1) {
            const int c = peek();
            if (c < 0) {
                state_ |= stored == 0 ? eofbit | failbit : eofbit;
                break;
            }
            advance();
            if (c == static_cast<unsigned char>(delim)) break;
            target[stored++] = static_cast<char>(c);
        }
    }
    target[stored] = '\0';
    return *this;
}

bool istream::start_number(int& c, bool& negative) {
    flush_tie();
    if (state_ != goodbit) {
        state_ |= failbit;
        return false;
    }
    c = skip_white_space();
    if (c < 0) {
        state_ |= eofbit | failbit;
        return false;
    }
    negative = c == '-';
    if (c == '+' || c == '-') {
        // White space is not skipped after the sign, so "- 5" fails, with the sign already
        // consumed.
        advance();
        c = peek();
    }
    return true;
}

void istream::fail_at(int c) { state_ |= c < 0 ? eofbit | failbit : failbit; }

istream& istream::operator>>(std::int16_t& target) {
    int c;
    bool negative;
    if (!start_number(c, negative)) return *this;
    unsigned base = 10;
    // A leading zero picks the base: "0x1F" is 31 and "017" is 15, while "08" gives 0 and leaves
    // the 8 unread.
    if (c == '0') {
        advance();
        c = peek();
        if (c == 'x' || c == 'X') {
            advance();
            c = peek();
            if (c < 0) {
                state_ |= eofbit | badbit;
                return *this;
            }
            base = 16;
        } else if (c >= '0' && c <= '7') {
            base = 8;
        } else {
            if (c < 0) state_ |= eofbit;
            target = 0;
            return *this;
        }
    }
    if (digit_value(c, base) < 0) {
        fail_at(c);
        return *this;
    }
    std::uint32_t value = 0;  // wraps modulo 2^32, as the console always has
    for (int digit; (digit = digit_value(c, base)) >= 0; c = peek()) {
        value = value * base + static_cast<std::uint32_t>(digit);
        advance();
    }
    if (c < 0) state_ |= eofbit;
    if (negative) value = 0u - value;
    // Only the low 16 bits are kept and no failure is set: 40000 becomes -25536.
    target = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return *this;
}

// Takes a run of digits into the number and returns how many there were.
long long istream::accumulate_digits(int& c, typed_real& number) {
    long long count = 0;
    for (; is_digit(c); c = peek()) {
        number.add_digit(c - '0');
        ++count;
        advance();
    }
    return count;
}

istream& istream::operator>>(single& target) {
    int c;
    bool negative;
    if (!start_number(c, negative)) return *this;
    typed_real number;
    const long long integer_digits = accumulate_digits(c, number);
    long long decimals = 0;
    if (c == '.') {
        advance();
        c = peek();
        decimals = accumulate_digits(c, number);
    }
    // Digits on either side of the point are enough: "5." and ".5" are numbers, a lone "." is not.
    if (integer_digits + decimals == 0) {
        fail_at(c);
        return *this;
    }
    long long exponent = 0;
    if (c == 'e' || c == 'E') {
        advance();
        c = peek();
        const bool negative_exponent = c == '-';
        if (c == '+' || c == '-') {
            advance();
            c = peek();
        }
        // An 'e' commits the read to an exponent: "1e" fails and leaves the target unchanged,
        // though its characters are consumed.
        if (!is_digit(c)) {
            fail_at(c);
            return *this;
        }
        for (; is_digit(c); c = peek()) {
            exponent = std::min(exponent * 10 + (c - '0'), exponent_ceiling);
            advance();
        }
        if (negative_exponent) exponent = -exponent;
    }
    if (c < 0) state_ |= eofbit;
    // The digits were taken as one whole number, so the decimals lower the exponent: "1.5e3" is 15
    // with exponent 3 - 1 = 2.
    target = number.value(negative, exponent - decimals);
    return *this;
}

}  // namespace console
