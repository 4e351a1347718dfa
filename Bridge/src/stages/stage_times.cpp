/*
 * Keeps complete stage records from every thread in one fixed array and writes them out when the
 * program ends; none of it is compiled without BRIDGE_STAGE_TIMES.
 */
#include "stage_times.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef BRIDGE_STAGE_TIMES

namespace stage_times {

namespace {

// Room for every request of a benchmark run; later ones are not kept.
constexpr std::size_t log_capacity = 1 << 18;

class Log {
public:
    void append(const Record& record)
    {
        // fetch_add gives each caller a slot of its own, so threads append without a lock. The
        // count keeps rising past log_capacity, and records beyond it are dropped.
        const std::size_t index = size_.fetch_add(1, std::memory_order_relaxed);
        if (index < log_capacity) {
            records_[index] = record;
        }
    }

    // One line per record: the path, then each stage's time.
    ~Log()
    {
        // Nothing is written when the variable is unset or the file cannot be opened.
        const char* path = std::getenv("BRIDGE_STAGE_TIMES");
        std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) {
            return;
        }
        // size_ can exceed the capacity once appends have overflowed, hence the clamp.
        const std::size_t size = std::min(size_.load(), log_capacity);
        for (std::size_t i = 0; i < size; ++i) {
            // The path is written as its integer: 0 for json, 1 for fastbinary.
            std::fprintf(file, "%lld", static_cast<long long>(records_[i].path));
            for (std::int64_t ns : records_[i].ns) {
                std::fprintf(file, " %lld", static_cast<long long>(ns));
            }
            std::fputc('\n', file);
        }
        std::fclose(file);
    }

private:
    std::atomic<std::size_t> size_{0};
    std::unique_ptr<Record[]> records_ = std::make_unique<Record[]>(log_capacity);
};

}  // namespace

void log(const Record& record)
{
    for (std::int64_t ns : record.ns) {
        // A zero stamp means a stage was not reached, so only records with all seven stages are
        // kept.
        if (ns == 0) {
            return;
        }
    }
    // The function-local static is built on the first complete record and destroyed at exit, which
    // is when its destructor writes the file.
    static Log records;
    records.append(record);
}

}  // namespace stage_times

#endif
