#include "dds/builtin_transports_form.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace korvix::dds {

namespace {

enum class ValueForm { size, word, digits };

struct Option {
    std::string_view name;
    ValueForm value;
};

constexpr Option kOptions[] = {{"max_msg_size", ValueForm::size},
                               {"sockets_size", ValueForm::size},
                               {"non_blocking", ValueForm::word},
                               {"tcp_negotiation_timeout", ValueForm::digits}};
constexpr std::size_t kMostOptions = 4;

constexpr bool ends_with(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

constexpr bool names_end_differently()
{
    for (std::size_t one = 0; one < std::size(kOptions); ++one) {
        for (std::size_t other = 0; other < std::size(kOptions); ++other) {
            if (one != other && ends_with(kOptions[one].name, kOptions[other].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(names_end_differently(),
              "the text before an '=' ends with the name of one option at most");

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The library's word character, in the classic locale it matches in.
bool is_word_character(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_word(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), is_word_character);
}

// The option's value, then an optional '&'.
bool is_value_of(const Option& option, std::string_view piece)
{
    if (!piece.empty() && piece.back() == '&') {
        piece.remove_suffix(1);
    }
    switch (option.value) {
        case ValueForm::size:
            return is_word(piece) && is_digit(piece.front());
        case ValueForm::word:
            return is_word(piece);
        case ValueForm::digits:
            return !piece.empty() && std::all_of(piece.begin(), piece.end(), is_digit);
    }
    return false;
}

const Option* option_ending(std::string_view text)
{
    for (const Option& option : kOptions) {
        if (ends_with(text, option.name)) {
            return &option;
        }
    }
    return nullptr;
}

// The text after '?', cut at every '=': the first piece is an option's name, each later one
// that option's value, then the next option's name unless it is the last piece. Values hold
// no '=', so every cut is the one after a name.
bool are_options(std::string_view text)
{
    const Option* option = nullptr;  // the one whose value starts the piece; none before the first
    for (std::size_t names = 0;; ++names) {
        const std::size_t equals = text.find('=');
        std::string_view piece = text.substr(0, equals);
        const Option* next = nullptr;
        if (equals != std::string_view::npos) {
            next = option_ending(piece);
            if (next == nullptr || names == kMostOptions) {
                return false;
            }
            piece.remove_suffix(next->name.size());
        }
        if (option == nullptr ? !piece.empty() : !is_value_of(*option, piece)) {
            return false;
        }
        if (next == nullptr) {
            return true;
        }
        option = next;
        text.remove_prefix(equals + 1);
    }
}

}  // namespace

std::optional<std::string_view> name_in_builtin_transports_form(std::string_view value)
{
    const std::size_t question = value.find('?');
    const std::string_view name = value.substr(0, question);
    if (!is_word(name) ||
        (question != std::string_view::npos && !are_options(value.substr(question + 1)))) {
        return std::nullopt;
    }
    return name;
}

}  // namespace korvix::dds
