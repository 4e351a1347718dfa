#pragma once
// The nine workers: each is the worker framework instantiated for one row of the
// operation table; the PVC state worker adds the FastBinary form, and it and the IMU
// state worker poll.

#include <optional>
#include <string>
#include <utility>

#include "dds/talvora_pub_sub_types.hpp"
#include "device_operations.hpp"
#include "response_only_worker_impl.hpp"
#include "worker_impl.hpp"

// One row of the operation table as a type: its two type supports, worker name and the
// "method" and "reqTarget" of its device request.
#define BRIDGE_DECLARE_OPERATION(Op, request_method, request_target) \
    struct Op##Operation {                                           \
        using RequestType = Talvora::Op##RequestPubSubType;          \
        using ResponseType = Talvora::Op##ResponsePubSubType;        \
        static constexpr const char* worker_name = #Op "Worker";     \
        static constexpr const char* method = request_method;        \
        static constexpr const char* req_target = request_target;    \
    };
TALVORA_OPERATIONS(BRIDGE_DECLARE_OPERATION)
#undef BRIDGE_DECLARE_OPERATION

template <typename Operation, typename Base = WorkerImpl<typename Operation::RequestType,
                                                         typename Operation::ResponseType>>
class OperationWorker : public Base {
public:
    using typename Base::Req;
    using typename Base::Resp;

    using Base::Base;
    ~OperationWorker() override { this->shut_down(); }

    const char* name() const override { return Operation::worker_name; }

    void message_to_request_json(const Req& request, std::string& text) const override
    {
        write_device_request(text, Operation::method, Operation::req_target, request);
    }

    std::optional<Resp> response_json_to_message(const Req& request, Json::Value reply,
                                                 std::string& error) const override
    {
        return device_reply_response<Resp>(request, std::move(reply), error);
    }
};

// Each operation's worker: the framework for its row, or one of the polling workers below.
template <typename Operation>
struct WorkerOf {
    using type = OperationWorker<Operation>;
};

// Polls every "MotorV2" device for position, velocity and current; also speaks FastBinary.
class PVCStatePollingWorker final
    : public OperationWorker<PVCStateOperation,
                             ResponseOnlyWorkerImpl<Talvora::PVCStateRequestPubSubType,
                                                    Talvora::PVCStateResponsePubSubType>> {
public:
    using OperationWorker::OperationWorker;
    ~PVCStatePollingWorker() override { shut_down(); }

    Req make_request_message(const std::string& device_name) const override
    {
        Req request;
        request.target = device_name;
        request.position = request.velocity = request.current = true;
        return request;
    }
    const char* polled_device_type() const override { return "MotorV2"; }

    std::string message_to_request_binary(const Req&) const override
    {
        return std::string(1, pvc_binary::request_byte);
    }
    bool check_response_binary(const std::string& reply) const override
    {
        return reply.size() == pvc_binary::reply_size;
    }
    Resp response_binary_to_message(const Req& request, const std::string& reply) const override
    {
        return pvc_binary::response(request, reply);
    }
};

// Polls every "IMU" device.
class IMUStatePollingWorker final
    : public OperationWorker<IMUStateOperation,
                             ResponseOnlyWorkerImpl<Talvora::IMUStateRequestPubSubType,
                                                    Talvora::IMUStateResponsePubSubType>> {
public:
    using OperationWorker::OperationWorker;
    ~IMUStatePollingWorker() override { shut_down(); }

    Req make_request_message(const std::string& device_name) const override
    {
        Req request;
        request.target = device_name;
        return request;
    }
    const char* polled_device_type() const override { return "IMU"; }
};

template <>
struct WorkerOf<PVCStateOperation> {
    using type = PVCStatePollingWorker;
};
template <>
struct WorkerOf<IMUStateOperation> {
    using type = IMUStatePollingWorker;
};

// SystemStateWorker, PVCStateWorker, ...: the names the configuration gives.
#define BRIDGE_NAME_WORKER(Op, method, target) using Op##Worker = WorkerOf<Op##Operation>::type;
TALVORA_OPERATIONS(BRIDGE_NAME_WORKER)
#undef BRIDGE_NAME_WORKER
