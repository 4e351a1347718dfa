// Test peer of the client module, standing where the bridge would: for every operation X it
// reads requests on <prefix>X/request and prints each one as a line, and it publishes the
// responses that stdin describes on <prefix>X/response.
//
//   velmor_test_peer <topic-prefix>
//   stdin:  <ResponseStruct>\tname=value...            publish one response
//           flood\t<count>\t<ResponseStruct>\tname=value...   publish it count times
//           xcdr2\t<ResponseStruct>\tname=value...      publish one from a writer of XCDR2
//   stdout: "ready" once every reader and writer exists, then one line per request
//           ("<RequestStruct>\tname=value..." with every member).

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dds/context.hpp"
#include "dds/publisher_instance.hpp"
#include "dds/subscriber_instance.hpp"
#include "dds/talvora_operations.hpp"
#include "dds/talvora_pub_sub_types.hpp"
#include "member_text.hpp"
#include "xcdr2_writer.hpp"

namespace {

// Serialises whole lines from the request callbacks and from main, so lines never interleave.
std::mutex output_mutex;

void print_line(const std::string& line)
{
    std::lock_guard<std::mutex> lock(output_mutex);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    // Flushing after each line lets the reader of the pipe see each line, including ready, as soon
    // as it is printed.
    std::fflush(stdout);
}

std::vector<std::string> split_tabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream stream(line);
    std::string field;
    // Adjacent tabs give empty fields, and a trailing tab adds none.
    while (std::getline(stream, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// Type-erased view of one operation, so main can hold every OperationPeer in one vector and match
// responses by name.
class Operation {
public:
    virtual ~Operation() = default;
    virtual const char* response_name() const = 0;
    // Publishes the response described by `fields` (name=value, from index `first`) `count`
    // times, from the XCDR2 writer when `xcdr2`.
    virtual bool publish(const std::vector<std::string>& fields, std::size_t first, long count,
                         bool xcdr2) = 0;
};

template <typename RequestPubSubType, typename ResponsePubSubType>
class OperationPeer : public Operation {
public:
    using Request = typename RequestPubSubType::type;
    using Response = typename ResponsePubSubType::type;

    bool start(const std::shared_ptr<korvix::dds::Context>& context, const std::string& prefix,
               const std::string& operation)
    {
        requests_ = korvix::dds::create_dds_subscriber<RequestPubSubType>(
            context, prefix + operation + "/request",
            [](const Request& request) { print_line(message_line(request)); }, false, 0);
        responses_ = korvix::dds::create_dds_publisher<ResponsePubSubType>(
            context, prefix + operation + "/response", false, 0);
        // A second writer on the same response topic, used by xcdr2 commands.
        xcdr2_responses_ = std::make_unique<test_support::Xcdr2Writer<ResponsePubSubType>>(
            context, prefix + operation + "/response");
        // Fails if any of the three endpoints is missing, which makes main exit before printing
        // ready.
        return requests_ && responses_ && xcdr2_responses_->ready();
    }

    const char* response_name() const override
    {
        return Talvora::MessageDescription<Response>::name;
    }

    bool publish(const std::vector<std::string>& fields, std::size_t first, long count,
                 bool xcdr2) override
    {
        Response response{};
        // Fields start after the struct name. Any field without = or naming no member fails the
        // whole command before anything is published.
        for (std::size_t i = first; i < fields.size(); ++i) {
            const std::size_t equals = fields[i].find('=');
            if (equals == std::string::npos ||
                !set_member(response, fields[i].substr(0, equals), fields[i].substr(equals + 1))) {
                return false;
            }
        }
        // A count of 0 or less publishes nothing yet still reports success.
        for (long i = 0; i < count; ++i) {
            if (xcdr2) {
                xcdr2_responses_->write(response);
            } else {
                responses_->publish_message(response);
            }
        }
        return true;
    }

private:
    std::shared_ptr<korvix::dds::SubscriberInstance<RequestPubSubType>> requests_;
    std::shared_ptr<korvix::dds::PublisherInstance<ResponsePubSubType>> responses_;
    std::unique_ptr<test_support::Xcdr2Writer<ResponsePubSubType>> xcdr2_responses_;
};

template <typename RequestPubSubType, typename ResponsePubSubType>
std::unique_ptr<Operation> start_operation(const std::shared_ptr<korvix::dds::Context>& context,
                                           const std::string& prefix, const std::string& name)
{
    auto operation = std::make_unique<OperationPeer<RequestPubSubType, ResponsePubSubType>>();
    if (!operation->start(context, prefix, name)) {
        return nullptr;
    }
    return operation;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage; 1 means a DDS setup failure or a bad command.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <topic-prefix>\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    // The peer always joins domain 0, the default domain of the Python Context.
    auto context = std::make_shared<korvix::dds::Context>();
    if (!context->initialize(0)) {
        std::fprintf(stderr, "no DDS participant\n");
        return 1;
    }

    std::vector<std::unique_ptr<Operation>> operations;
#define START_OPERATION(Name, method, req_target)                                             \
    operations.push_back(                                                                     \
        start_operation<Talvora::Name##RequestPubSubType, Talvora::Name##ResponsePubSubType>( \
            context, prefix, #Name));
    // Operations are pushed in TALVORA_OPERATIONS order; a failed one leaves a null entry, which
    // the loop below checks.
    TALVORA_OPERATIONS(START_OPERATION)
#undef START_OPERATION
    for (const auto& operation : operations) {
        if (!operation) {
            std::fprintf(stderr, "could not create the readers and writers\n");
            return 1;
        }
    }
    // Printed only after every endpoint exists, so the test can start sending requests once it
    // sees this line.
    print_line("ready");

    std::string line;
    // Runs until stdin closes, then exits 0.
    while (std::getline(std::cin, line)) {
        std::vector<std::string> fields = split_tabs(line);
        long count = 1;
        std::size_t name_field = 0;
        // xcdr2 and flood are exclusive prefixes; a line with neither starts with the response
        // struct name.
        const bool xcdr2 = !fields.empty() && fields[0] == "xcdr2";
        if (xcdr2) {
            name_field = 1;
        } else if (fields.size() >= 2 && fields[0] == "flood") {
            // A non-numeric count makes std::stol throw, and nothing here catches it.
            count = std::stol(fields[1]);
            name_field = 2;
        }
        bool published = false;
        for (const auto& operation : operations) {
            // Every operation is checked, so published reflects the last one whose response name
            // matched. For example, "flood\t3\tPVCStateResponse\t..." publishes three
            // PVCStateResponse messages from the plain writer.
            if (fields.size() > name_field && fields[name_field] == operation->response_name()) {
                published = operation->publish(fields, name_field + 1, count, xcdr2);
            }
        }
        // An empty line, an unknown struct or a bad field ends the peer with status 1.
        if (!published) {
            std::fprintf(stderr, "bad command: %s\n", line.c_str());
            return 1;
        }
    }
    return 0;
}
