/*
 * Owns one uninitialised block from PyMem_Malloc for one call's working values, freed when the
 * Buffer goes out of scope.
 */
#pragma once

#include <cstddef>

#include "../python.hpp"

namespace ornivet::binding::solver {

// Working storage of one call, from the interpreter's allocator.
template <typename T>
class Buffer {
public:
    explicit Buffer(std::size_t count)
        : data_(static_cast<T*>(PyMem_Malloc((count ? count : 1) * sizeof(T))))
    {
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { PyMem_Free(data_); }
    T* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    T* data_;
};

}  // namespace ornivet::binding::solver
