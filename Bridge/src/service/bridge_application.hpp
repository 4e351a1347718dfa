#pragma once
// The bridge program: start-up from the mode word and the configuration file, the wait
// for SIGINT or SIGTERM, and the shut-down in the destructor.

#include <atomic>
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
    static void signal_handler(int signal_number);

private:
    bool create_workers(const std::string& mode);
    void wait_for_stop_request() const;

    std::shared_ptr<GlobalResources> resources_;
    std::vector<std::shared_ptr<Worker>> workers_;
    std::atomic<bool> stop_requested_{false};

    // The application the signal handler stops; set only while `run` waits.
    static std::atomic<BridgeApplication*> current_instance_;
};
