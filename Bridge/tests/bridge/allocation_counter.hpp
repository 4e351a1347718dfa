#pragma once
// Counts the heap allocations of the calling thread: malloc, calloc and realloc are taken
// over for the whole program (operator new and the JSON library's own string copies both
// end in malloc) and forwarded to the C library. Include it in one file of a program only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* pointer, std::size_t size) noexcept;
}

namespace bench {

inline thread_local std::uint64_t allocations = 0;

}  // namespace bench

extern "C" {
void* malloc(std::size_t size) noexcept
{
    ++bench::allocations;
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    ++bench::allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept
{
    ++bench::allocations;
    return __libc_realloc(pointer, size);
}
}
