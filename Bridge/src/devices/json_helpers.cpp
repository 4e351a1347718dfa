#include "json_helpers.hpp"

#include <exception>
#include <fstream>
#include <memory>

#include "json_member_reader.hpp"

namespace Json {

namespace {

// The reply reader's features (comments, any root, no trailing commas, no byte order mark),
// and nothing but white space or comments after the value.
std::unique_ptr<CharReader> new_document_reader()
{
    CharReaderBuilder builder;
    builder["allowTrailingCommas"] = false;
    builder["skipBom"] = false;
    builder["failIfExtra"] = true;
    return std::unique_ptr<CharReader>(builder.newCharReader());
}

}  // namespace

Value parse_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    if (file) {
        std::getline(file, text, static_cast<char>(0xFF));
    }
    const std::unique_ptr<CharReader> reader = new_document_reader();
    Value root;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) {
            return Value();
        }
    } catch (const std::exception&) {
        return Value();
    }
    return root;
}

Value parse_string(const std::string& text)
{
    // One reader per thread: parse() resets all its state, and keeping it saves building
    // its stacks for every reply.
    thread_local Reader reader;
    Value root;
    try {
        if (!reader.parse(text, root, true)) {
            return Value();
        }
    } catch (const std::exception&) {
        // The reader throws when nesting runs deeper than its stack limit.
        return Value();
    }
    return root;
}

namespace {

template <typename T>
T member_or_default(const Value& object, const std::string& key, const T& default_value,
                    std::optional<T> (*read)(const Value&, std::string_view))
{
    const Value* member =
        object.isObject() ? object.find(key.data(), key.data() + key.size()) : nullptr;
    if (member == nullptr || member->isNull()) {
        return default_value;
    }
    return read(object, key).value_or(default_value);
}

}  // namespace

int get_int(const Value& object, const std::string& key, int default_value)
{
    return member_or_default(object, key, default_value, read_int);
}

float get_float(const Value& object, const std::string& key, float default_value)
{
    return member_or_default(object, key, default_value, read_float);
}

std::string get_string(const Value& object, const std::string& key,
                       const std::string& default_value)
{
    return member_or_default(object, key, default_value, read_string);
}

}  // namespace Json
