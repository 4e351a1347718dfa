#pragma once
// The common body of the nine workers: the response publisher and request subscriber on
// the worker's topics, one thread with a one-request mailbox per device, routing of each
// request to its device's thread by `target`, and the device exchange on that thread.
// The conversions between messages and device forms are left to each operation.

#include <json/json.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "device_instance.hpp"
#include "device_thread.hpp"
#include "global_resources.hpp"
#include "json_helpers.hpp"
#include "printable_text.hpp"
#include "stage_times.hpp"
#include "worker.hpp"

template <typename ReqPubSubType, typename RespPubSubType>
class WorkerImpl : public Worker {
public:
    using Req = typename ReqPubSubType::type;
    using Resp = typename RespPubSubType::type;

    // One device's thread and its mailbox of one request.
    using ThreadContext = DeviceThread<Req>;

    explicit WorkerImpl(const Json::Value& config) : worker_config_(config) {}

    ~WorkerImpl() override { response_publisher_.reset(); }

    bool run(std::shared_ptr<GlobalResources> resources) override
    {
        resources_ = resources;
        const std::string topic = worker_config_.get("topic", "").asString();
        const std::string protocol = worker_config_.get("protocol", "Json").asString();
        if (protocol == "FastBinary") {
            protocol_ = UDPProtocol::FastBinary;
        } else if (protocol != "Json") {
            std::printf("Unknow udp_protocol[%d], config = %s\n", static_cast<int>(protocol_),
                        worker_config_.toStyledString().c_str());
            return false;
        }
        std::printf("Config %s to %s protocol.\n", topic.c_str(), protocol.c_str());
        response_publisher_ = korvix::dds::create_dds_publisher<RespPubSubType>(
            resources_->dds_context(), topic + "/response", false, 5000);
        if (!response_publisher_) {
            std::printf("Failed to create publisher\n");
            return false;
        }
        // The routing table is complete before any request can arrive.
        for (const auto& [name, device] : resources_->devices()) {
            auto context = std::make_shared<ThreadContext>(name, device);
            context->start([this, target = device.get()](const Req& request) {
                handle_request(request, *target);
            });
            thread_contexts_[name] = context;
        }
        routing_ = true;
        request_subscriber_ = korvix::dds::create_dds_subscriber<ReqPubSubType>(
            resources_->dds_context(), topic + "/request",
            [this](const Req& request) { subscriber_callback(request); }, false, 5000);
        if (!request_subscriber_) {
            std::printf("Failed to create subscriber.\n");
            return false;
        }
        return true;
    }

    void request_stop() override
    {
        {
            // Requests arriving from here on are dropped.
            std::unique_lock<std::shared_mutex> lock(routing_mutex_);
            routing_ = false;
        }
        for (auto& [name, context] : thread_contexts_) {
            context->request_stop();
        }
    }

    void stop() override
    {
        request_stop();
        for (auto& [name, context] : thread_contexts_) {
            context->stop_and_join();
        }
        thread_contexts_.clear();
    }

    // Writes the JSON device request, line feed included, over `text`.
    virtual void message_to_request_json(const Req& request, std::string& text) const = 0;
    // Empty, with the reason in `error`, when a reply member has a type the conversion
    // refuses; `reply` is a JSON object.
    virtual std::optional<Resp> response_json_to_message(const Req& request, Json::Value reply,
                                                         std::string& error) const = 0;
    virtual std::string message_to_request_binary(const Req&) const { return std::string(); }
    virtual Resp response_binary_to_message(const Req&, const std::string&) const { return Resp(); }
    virtual bool check_response_binary(const std::string&) const { return false; }

    // Routes a request to its device's thread; called on the DDS library's threads.
    virtual void subscriber_callback(const Req& request)
    {
        stage_times::Carried stamps;
        stamps.mark(stage_times::listener);
        std::shared_lock<std::shared_mutex> lock(routing_mutex_);
        if (!routing_) {
            return;
        }
        auto context = thread_contexts_.find(request.target);
        if (context == thread_contexts_.end()) {
            std::printf("Can not found device by name: [%s]\n",
                        printable_text(request.target).c_str());
            return;
        }
        context->second->post_request(request, stamps);
    }

protected:
    // For the destructor of the most derived class, while every virtual operation is still
    // its own: no request callback runs once the subscriber is gone, then the threads end.
    void shut_down()
    {
        request_subscriber_.reset();
        stop();
    }

    const Json::Value& worker_config() const { return worker_config_; }
    // Complete and unchanged from the end of `run` to `stop`.
    const std::map<std::string, std::shared_ptr<ThreadContext>>& thread_contexts() const
    {
        return thread_contexts_;
    }

private:
    void handle_request(const Req& request, DeviceInstance& device)
    {
        switch (protocol_) {
            case UDPProtocol::Json:
                handle_json(request, device);
                break;
            case UDPProtocol::FastBinary:
                handle_binary(request, device);
                break;
            default:
                std::printf("Unknow udp route: %d\n", static_cast<int>(protocol_));
        }
    }

    void handle_json(const Req& request, DeviceInstance& device)
    {
        stage_times::set_path(stage_times::Path::json);
        // Kept by the device thread from one exchange to the next: once warm, neither the
        // request nor the reply text allocates.
        thread_local std::string text;
        thread_local std::string reply_text;
        message_to_request_json(request, text);
        if (text.empty()) {
            std::printf("Empty data.\n");
            return;
        }
        device.exchange(text, UDPProtocol::Json, reply_text);
        Json::Value reply = Json::parse_string(reply_text);
        if (reply.isNull()) {
            return;
        }
        if (!reply.isObject()) {
            std::printf("Drop the reply of device [%s]: not a JSON object\n",
                        device.name().c_str());
            return;
        }
        std::string error;
        const std::optional<Resp> response =
            response_json_to_message(request, std::move(reply), error);
        if (!response) {
            std::printf("Drop the reply of device [%s]: %s\n", device.name().c_str(),
                        error.c_str());
            return;
        }
        publish(*response);
    }

    void handle_binary(const Req& request, DeviceInstance& device)
    {
        stage_times::set_path(stage_times::Path::fastbinary);
        const std::string device_request = message_to_request_binary(request);
        if (device_request.empty()) {
            std::printf("Recv a null message.\n");
            return;
        }
        const std::string reply = device.sendrecv(device_request, UDPProtocol::FastBinary);
        if (reply.empty()) {
            return;
        }
        if (!check_response_binary(reply)) {
            std::printf("Failed to check response data. size = %d\n",
                        static_cast<int>(reply.size()));
            return;
        }
        publish(response_binary_to_message(request, reply));
    }

    void publish(const Resp& response)
    {
        stage_times::mark(stage_times::parsed);
        response_publisher_->publish_message(response);
        stage_times::mark(stage_times::published);
    }

    std::shared_mutex routing_mutex_;
    bool routing_ = false;
    std::shared_ptr<korvix::dds::PublisherInstance<RespPubSubType>> response_publisher_;
    std::shared_ptr<korvix::dds::SubscriberInstance<ReqPubSubType>> request_subscriber_;
    std::shared_ptr<GlobalResources> resources_;
    Json::Value worker_config_;
    UDPProtocol protocol_ = UDPProtocol::Json;
    std::map<std::string, std::shared_ptr<ThreadContext>> thread_contexts_;
};
