// The 128-bit integer steps beneath the extended format and the renderer's
// digits: a 64 x 64-bit product, and a 128 by 64-bit division. A compiler
// with a 128-bit type does them itself; the portable form, in 64-bit
// arithmetic, serves the others, and the tests check both against a
// schoolbook reference on every compiler.
#pragma once

#include <bit>
#include <cstdint>

namespace console::wide {

struct u128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

struct quotient {
    std::uint64_t q;
    std::uint64_t r;
};

namespace portable {

inline u128 multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
    const std::uint64_t lo_lo = a_lo * b_lo;
    const std::uint64_t hi_lo = a_hi * b_lo;
    const std::uint64_t lo_hi = a_lo * b_hi;
    const std::uint64_t hi_hi = a_hi * b_hi;
    const std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
    return {hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xFFFFFFFF)};
}

// Long division in base 2^32 (Knuth's algorithm D for a two-digit divisor),
// for n.hi < d.
inline quotient divide(u128 n, std::uint64_t d) {
    constexpr std::uint64_t base = 1ULL << 32;
    const int s = std::countl_zero(d);
    d <<= s;
    const std::uint64_t hi = s == 0 ? n.hi : (n.hi << s) | (n.lo >> (64 - s));
    const std::uint64_t lo = n.lo << s;
    const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
    const std::uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFF;

    const auto digit = [&](std::uint64_t top, std::uint64_t next) {
        std::uint64_t q = top / d1;
        std::uint64_t r = top - q * d1;
        while (q >= base || q * d0 > ((r << 32) | next)) {
            --q;
            r += d1;
            if (r >= base) break;
        }
        return q;
    };
    const std::uint64_t q1 = digit(hi, n1);
    const std::uint64_t rest = ((hi << 32) | n1) - q1 * d;
    const std::uint64_t q0 = digit(rest, n0);
    const std::uint64_t r = ((rest << 32) | n0) - q0 * d;
    return {(q1 << 32) | q0, r >> s};
}

}  // namespace portable

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 native_u128;

inline u128 multiply(std::uint64_t a, std::uint64_t b) {
    const native_u128 p = static_cast<native_u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}
// (n.hi, n.lo) / d for n.hi < d: the quotient fits in 64 bits. The
// compilers divide a 128-bit type by a call for any 128-bit divisor; x86-64
// divides 128 bits by 64 in one instruction, which n.hi < d keeps from
// overflowing.
inline quotient divide(u128 n, std::uint64_t d) {
#if defined(__x86_64__)
    std::uint64_t q, r;
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(n.lo), "d"(n.hi), "rm"(d) : "cc");
    return {q, r};
#else
    const native_u128 x = (static_cast<native_u128>(n.hi) << 64) | n.lo;
    const auto q = static_cast<std::uint64_t>(x / d);
    return {q, n.lo - q * d};
#endif
}
#else
inline u128 multiply(std::uint64_t a, std::uint64_t b) { return portable::multiply(a, b); }
inline quotient divide(u128 n, std::uint64_t d) { return portable::divide(n, d); }
#endif

}  // namespace console::wide
