#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <utility>

#include "dds_layer.hpp"
#include "initialised_casters.hpp"

// Topic names longer than this are created but never matched by discovery.
inline constexpr std::size_t longest_matching_topic_name = 251;

// The constructor shared by the publisher and subscriber classes:
// (context, topic_name, wait_for_match, timeout_ms), all positional. It refuses a missing
// context and a topic name that could never match before `create` sees them; an empty
// result raises the constructor's TypeError.
template <typename Create>
auto entity_constructor(Create create)
{
    return pybind11::init([create](std::shared_ptr<korvix::dds::Context> context,
                                   const std::string& topic_name, bool wait_for_match,
                                   int timeout_ms) {
        using Holder = decltype(create(context, topic_name, wait_for_match, timeout_ms));
        if (context == nullptr || topic_name.size() > longest_matching_topic_name) {
            return Holder();
        }
        return create(std::move(context), topic_name, wait_for_match, timeout_ms);
    });
}
