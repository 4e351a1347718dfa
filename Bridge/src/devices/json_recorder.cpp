/*
 * Appends each pushed item to a temporary file as it arrives and, on stop, closes the array and
 * renames the file onto dump_path. One mutex covers both, so items from several threads never
 * interleave. The file is created on the first push only. A failure to create or write it is
 * remembered: later items are counted but not written, and stop removes the temporary file.
 */
#include "json_recorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "json_string_escape.hpp"

JsonRecorder::JsonRecorder(std::string dump_path) : dump_path_(std::move(dump_path)) {}

JsonRecorder::~JsonRecorder() { stop(); }

// mkostemp creates the file exclusively (an existing name or link is never followed),
// readable by the owner only.
bool JsonRecorder::open_temporary_file()
{
    // A path ending in '/' leaves no file name to build on, and an empty one names nothing.
    if (dump_path_.empty() || dump_path_.back() == '/') {
        return false;
    }
    std::vector<char> name(dump_path_.begin(), dump_path_.end());
    const std::string suffix = ".recording-XXXXXX";
    name.insert(name.end(), suffix.begin(), suffix.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    temporary_file_ = fdopen(fd, "wb");
    if (temporary_file_ == nullptr) {
        close(fd);
        unlink(name.data());
        return false;
    }
    temporary_path_ = name.data();
    return true;
}

void JsonRecorder::push(const std::string& key, const std::string& data)
{
    std::lock_guard<std::mutex> lock(items_mutex_);
    if (stopped_) {
        return;
    }
    const long time = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    // The count rises even for unwritten items, so stop reports every push.
    const bool first = item_count_ == 0;
    ++item_count_;
    if (first && !open_temporary_file()) {
        write_failed_ = true;
    }
    if (write_failed_) {
        return;
    }
    // Two items produce [["k","d",1],["k","e",2] and stop adds the closing ].
    std::string item = first ? "[[" : ",[";
    append_json_quoted(item, key);
    item += ',';
    append_json_quoted(item, data);
    item += ',';
    item += std::to_string(time);
    item += ']';
    if (std::fwrite(item.data(), 1, item.size(), temporary_file_) != item.size()) {
        write_failed_ = true;
    }
}

void JsonRecorder::stop()
{
    std::lock_guard<std::mutex> lock(items_mutex_);
    if (stopped_) {
        return;
    }
    stopped_ = true;
    if (item_count_ == 0) {
        std::printf("Not found any avaliable messages to dump.\n");
        return;
    }
    std::printf("Dump %ld items in JsonRecorder.\n", item_count_);
    bool written = !write_failed_;
    if (temporary_file_ != nullptr) {
        written = written && std::fputs("]\n", temporary_file_) >= 0;
        // fclose runs even after a failed write, and its own failure (unflushed data) also fails
        // the dump.
        written = std::fclose(temporary_file_) == 0 && written;
        temporary_file_ = nullptr;
        // Renaming replaces dump_path in one step, so it holds either its old content or the whole
        // array.
        written = written && std::rename(temporary_path_.c_str(), dump_path_.c_str()) == 0;
        if (!written) {
            unlink(temporary_path_.c_str());
        }
    }
    if (written) {
        std::printf("Dump json recorder items to %s\n", dump_path_.c_str());
    } else {
        std::printf("Filed to open the dump path %s\n", dump_path_.c_str());
    }
}
