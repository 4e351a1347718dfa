#pragma once
// One operation of the bridge served on its pair of topics, for every device.

#include <memory>

class GlobalResources;

class Worker {
public:
    virtual ~Worker() = default;
    // The worker's class name.
    virtual const char* name() const = 0;
    // Ends the worker's threads; safe on a worker never run or whose run failed.
    virtual void stop() = 0;
    virtual bool run(std::shared_ptr<GlobalResources> resources) = 0;
};
