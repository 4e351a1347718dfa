#pragma once
// Per-request stage timestamps for the benchmark, compiled in only with the build option
// BRIDGE_STAGE_TIMES (none in a normal build, where every call here is empty). A request's
// stamps travel with it through the mailbox; on its device thread the layers below stamp
// the request being handled through `mark`. Complete records go to a log of fixed size,
// written at exit to the file named by the environment variable BRIDGE_STAGE_TIMES.

#include <cstdint>
#include <ctime>

namespace stage_times {

// In the order a request passes them.
enum Stage : int { listener, queued, taken, sent, replied, parsed, published, stage_count };

enum class Path : std::int64_t { json, fastbinary };

struct Record {
    std::int64_t ns[stage_count] = {};  // CLOCK_MONOTONIC; 0 for a stage not reached
    Path path = Path::json;
};

inline std::int64_t now_ns()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

#ifdef BRIDGE_STAGE_TIMES

struct Carried : Record {
    void mark(Stage stage) { ns[stage] = now_ns(); }
};

// Appends a record whose every stage was reached.
void log(const Record& record);

namespace detail {
inline thread_local Carried* current = nullptr;
}

// Stamps the request this thread handles, if any.
inline void mark(Stage stage)
{
    if (detail::current != nullptr) {
        detail::current->mark(stage);
    }
}

inline void set_path(Path path)
{
    if (detail::current != nullptr) {
        detail::current->path = path;
    }
}

// Makes `stamps` the request this thread handles until the end of the scope, then logs it.
class Handling {
public:
    explicit Handling(Carried& stamps) { detail::current = &stamps; }
    ~Handling()
    {
        log(*detail::current);
        detail::current = nullptr;
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
};

#else

// What a request carries: nothing.
struct Carried {
    void mark(Stage) {}
};

inline void mark(Stage) {}
inline void set_path(Path) {}

class Handling {
public:
    explicit Handling(Carried&) {}
};

#endif

}  // namespace stage_times
