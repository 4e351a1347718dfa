/*
 * Starts and stops the bridge. run blocks the stop signals, then builds the shared resources and
 * the workers from the configuration. It starts each worker in order and then waits for SIGINT or
 * SIGTERM. create_workers checks every "workers" entry, puts the topic prefix in front of its
 * topic, skips IMU topics outside "use_imu" mode, and refuses duplicates. The destructor cuts off
 * device exchanges before it stops any worker, so polling still in flight never reaches a device.
 */
#include "bridge_application.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "configuration.hpp"
#include "dds/context.hpp"
#include "printable_text.hpp"
#include "stop_signals.hpp"
#include "worker_factory.hpp"

int BridgeApplication::run(int argc, char** argv)
{
    // Before any thread starts, so that every thread has them blocked.
    StopSignals stop_signals;
    // With no argument the mode is "no_imu"; any mode other than "use_imu" leaves out IMU workers
    // and devices.
    std::string mode = argc > 1 ? argv[1] : "no_imu";
    if (!initialize(mode)) {
        std::printf("Failed to initialize application.\n");
        return 1;
    }
    // No exchange reaches a device from the signal on, whenever it comes; one during the
    // start-up also ends it before the next worker starts.
    stop_signals.on_signal([resources = resources_] { resources->stop_device_exchanges(); });
    for (const std::shared_ptr<Worker>& worker : workers_) {
        if (stop_signals.received()) {
            return 0;
        }
        // A failed worker ends run with 1. The workers already created are wound down by the
        // destructor when main returns.
        if (!worker->run(resources_)) {
            std::printf("Failed to startup worker [%s]\n", worker->name());
            std::printf("Failed to startup application.\n");
            return 1;
        }
    }
    std::printf("Application has running...\n");
    // Returns once a stop signal arrives; the shut-down itself happens in the destructor.
    stop_signals.wait();
    return 0;
}

bool BridgeApplication::initialize(std::string& mode)
{
    std::string path;
    // Without the variable, the file is looked up relative to the working directory.
    if (const char* variable = std::getenv("BRIDGE_CONFIG_FILE")) {
        path = variable;
    } else {
        std::printf(
            "Load config file from bridge_config.json since environment "
            "BRIDGE_CONFIG_FILE dose not define.\n");
        path = "bridge_config.json";
    }
    resources_ = GlobalResources::create(path, mode);
    if (!resources_) {
        return false;
    }
    return create_workers(mode);
}

bool BridgeApplication::create_workers(const std::string& mode)
{
    const Json::Value& config = resources_->config();
    // An absent prefix reads as "". With prefix "rt/" and topic "motor", the worker serves
    // "rt/motor".
    const std::optional<std::string> prefix = config::read_string(config, "topic_prefix", "");
    // An absent "workers" gives an empty array, so start-up succeeds with no workers. An explicit
    // null fails expect_type.
    const Json::Value workers = config.get("workers", Json::Value(Json::arrayValue));
    if (!prefix || !config::expect_type(workers, Json::arrayValue, "workers")) {
        return false;
    }
    std::set<std::string> topics;
    for (Json::ArrayIndex index = 0; index < workers.size(); ++index) {
        const std::string place = config::element_place("workers", index);
        // A copy, so writing the prefixed topic leaves the resources' configuration unchanged.
        Json::Value entry = workers[index];
        if (!config::expect_type(entry, Json::objectValue, place)) {
            return false;
        }
        const std::optional<std::string> topic = config::read_string(entry, "topic", place);
        // These fail only on a non-string value; an absent name or protocol reads as "" and passes
        // here.
        if (!topic || !config::read_string(entry, "name", place) ||
            !config::read_string(entry, "protocol", place)) {
            return false;
        }
        // The prefix is applied first, so the acceptance check, the IMU filter and the duplicate
        // check all see the full topic.
        entry["topic"] = *prefix + *topic;
        const std::string prefixed = entry["topic"].asString();
        if (!korvix::dds::Context::topic_name_accepted(prefixed)) {
            std::printf("Refused worker entry %s: topic [%s] is empty or holds a NUL character\n",
                        place.c_str(), printable_text(prefixed).c_str());
            return false;
        }
        // Case-sensitive match on lowercase "imu" anywhere in the prefixed topic.
        if (mode != "use_imu" && prefixed.find("imu") != std::string::npos) {
            continue;
        }
        // Skipped IMU entries are never inserted, so only the topics that are kept can clash.
        if (!topics.insert(prefixed).second) {
            std::printf("Refused worker entry %s: another worker already serves topic [%s]\n",
                        place.c_str(), prefixed.c_str());
            return false;
        }
        std::shared_ptr<Worker> worker = WorkerFactory::create_worker(entry);
        if (!worker) {
            std::printf("Failed to create worker by %s\n", entry.toStyledString().c_str());
            return false;
        }
        workers_.push_back(worker);
    }
    return true;
}

BridgeApplication::~BridgeApplication()
{
    if (resources_) {
        // First: from here on no datagram is sent and no serial read starts, whatever the
        // workers still post; the exchanges in flight finish.
        resources_->stop_device_exchanges();
        // The participant then lives on only through the publishers and subscribers that still
        // hold it.
        resources_->release_dds_context();
        // Every worker winds down at once; stopped one by one, each would wait behind the
        // exchanges of all those still polling.
        for (const std::shared_ptr<Worker>& worker : workers_) {
            worker->request_stop();
        }
        for (const std::shared_ptr<Worker>& worker : workers_) {
            worker->stop();
        }
    }
    // Erasing from the front destroys the workers in creation order.
    while (!workers_.empty()) {
        workers_.erase(workers_.begin());
    }
    // Released only after every worker is gone.
    resources_.reset();
    std::printf("Bridge has been stopped.\n");
}
