#pragma once
// Turns a worker entry of the configuration into one of the nine workers.

#include <json/json.h>

#include <memory>

#include "worker.hpp"

class WorkerFactory {
public:
    // Empty, with the reason printed, for an entry without "name" or of an unknown name.
    static std::shared_ptr<Worker> create_worker(const Json::Value& entry);
};
