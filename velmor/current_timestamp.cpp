/*
 * Reads the system clock as whole nanoseconds since its epoch, narrowed to long.
 */
#include "current_timestamp.hpp"

#include <chrono>

long get_current_timestamp()
{
    using namespace std::chrono;
    return static_cast<long>(
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}
