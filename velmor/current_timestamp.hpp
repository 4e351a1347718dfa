#pragma once

// Wall clock in nanoseconds since the epoch: stamps response arrivals and measures ages.
__attribute__((visibility("default"))) long get_current_timestamp();
