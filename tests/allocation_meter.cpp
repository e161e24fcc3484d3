/*
 * Replaces the global operators new and delete with ones over malloc and free that put each
 * block's size in front of it, so that a delete subtracts exactly what its new added. The bytes
 * held are a running sum, and each allocation raises the peak if the new sum exceeds it. Both
 * counters are atomic, so threads may allocate at once. Starting a new peak sets it to what is
 * held then, not to zero.
 */
#include "allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support::allocation_meter {
namespace {

std::atomic<std::size_t> held_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block starts with its size, in room that keeps what follows aligned
// as new must.
constexpr std::size_t header = alignof(std::max_align_t);

void* allocate(std::size_t size) noexcept {
    // The header is left out of the count: with a header of 16, a request for 100 bytes takes 116
    // from malloc and adds 100 to what is held.
    void* block = std::malloc(header + size);
    if (block == nullptr) return nullptr;
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = held_bytes += size;
    // A failed exchange reloads `peak`, so the loop ends either with this total stored or once
    // another thread has stored one as high.
    for (std::size_t peak = peak_bytes; now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {}
    return static_cast<char*>(block) + header;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - header;
    held_bytes -= *static_cast<std::size_t*>(block);
    std::free(block);
}

void* allocate_or_throw(std::size_t size) {
    if (void* pointer = allocate(size)) return pointer;
    throw std::bad_alloc();
}

}  // namespace

std::size_t held() { return held_bytes; }
std::size_t peak() { return peak_bytes; }
void start_peak() { peak_bytes = held_bytes.load(); }

}  // namespace testing_support::allocation_meter

using testing_support::allocation_meter::allocate;
using testing_support::allocation_meter::allocate_or_throw;
using testing_support::allocation_meter::release;

// Every form, so that no block allocated by one is freed by another's.
void* operator new(std::size_t size) { return allocate_or_throw(size); }
void* operator new[](std::size_t size) { return allocate_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// The size passed in is not needed, since the header has it.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
