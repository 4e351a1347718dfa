#pragma once

namespace ornivet::binding {

// The binding's two error conventions. Calls that make a Python object or change one follow
// CPython's: nullptr (or -1) with an exception set. A native attempt, which may find that it
// cannot answer exactly as the Python steps would, returns one of these; functions returning
// bool are predicates and never leave an error set.
enum class Native {
    done,      // the result is ready
    failed,    // an exception is set: the one the Python steps raise; pass it on
    declined,  // no exception set and nothing changed: run the Python steps instead
};

}  // namespace ornivet::binding
