#pragma once
// One operation of the bridge served on its pair of topics, for every device.

#include <memory>

class GlobalResources;

class Worker {
public:
    virtual ~Worker() = default;
    // The worker's class name.
    virtual const char* name() const = 0;
    // Asks the worker's threads to end without waiting for them, so that the threads of
    // many workers wind down together; safe on a worker never run or whose run failed.
    virtual void request_stop() = 0;
    // Ends the worker's threads and waits for them; safe as request_stop is.
    virtual void stop() = 0;
    virtual bool run(std::shared_ptr<GlobalResources> resources) = 0;
};
