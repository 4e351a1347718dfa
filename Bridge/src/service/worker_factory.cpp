/*
 * Builds a worker from a configuration entry by comparing its "name" with "<Op>Worker" for each
 * row of BRIDGE_OPERATIONS. It returns an empty pointer when the name is missing or matches no
 * row.
 */
#include "worker_factory.hpp"

#include <cstdio>
#include <string>

#include "workers.hpp"

std::shared_ptr<Worker> WorkerFactory::create_worker(const Json::Value& entry)
{
    if (!entry.isMember("name")) {
        std::printf("No member in config during create_worker.\n");
        return nullptr;
    }
    const std::string name = entry["name"].asString();
    std::printf("Create worker %s\n", name.c_str());
// Expands to one if-and-return per operation, so the first exact match decides the type and the
// entry is passed to its constructor.
#define BRIDGE_CREATE_WORKER(Op, method, target)    \
    if (name == #Op "Worker") {                     \
        return std::make_shared<Op##Worker>(entry); \
    }
    BRIDGE_OPERATIONS(BRIDGE_CREATE_WORKER)
#undef BRIDGE_CREATE_WORKER
    std::printf("Unknown worker [%s]\n", name.c_str());
    return nullptr;
}
