#pragma once
// The bridge program: start-up from the mode word and the configuration file, the wait
// for SIGINT or SIGTERM, and the shut-down in the destructor.

#include <memory>
#include <string>
#include <vector>

#include "global_resources.hpp"
#include "worker.hpp"

class BridgeApplication {
public:
    virtual ~BridgeApplication();

    // 0 after a stop request, 1 after a failed start-up.
    int run(int argc, char** argv);
    bool initialize(std::string& mode);

private:
    bool create_workers(const std::string& mode);

    std::shared_ptr<GlobalResources> resources_;
    std::vector<std::shared_ptr<Worker>> workers_;
};
