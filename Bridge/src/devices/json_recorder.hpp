#pragma once
// Records exchanges and leaves them at dump_path as one JSON array of [key, data, time]
// triples when destroyed. Items go to a private temporary file beside dump_path as they
// come; stop() completes it and renames it over dump_path.

#include <cstdio>
#include <mutex>
#include <string>

#include "message_recorder.hpp"

class JsonRecorder : public MessageRecorder {
public:
    explicit JsonRecorder(std::string dump_path);
    ~JsonRecorder() override;
    JsonRecorder(const JsonRecorder&) = delete;
    JsonRecorder& operator=(const JsonRecorder&) = delete;

    void push(const std::string& key, const std::string& data) override;
    // Writes the dump once, by the destructor; later pushes are dropped.
    void stop();

private:
    bool open_temporary_file();

    std::string dump_path_;
    std::mutex items_mutex_;
    long item_count_ = 0;
    std::string temporary_path_;
    FILE* temporary_file_ = nullptr;
    bool write_failed_ = false;
    bool stopped_ = false;
};
