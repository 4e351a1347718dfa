#pragma once
// Where devices record the bytes they exchange.

#include <string>

class MessageRecorder {
public:
    virtual ~MessageRecorder() = default;
    // Records one item; safe from any number of threads.
    virtual void push(const std::string& key, const std::string& data) = 0;
};
