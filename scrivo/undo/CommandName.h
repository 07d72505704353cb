#pragma once

#include <string>
#include <utility>

// The name of a command or command group; each copy owns its text.
class CommandName {
public:
    CommandName() = default;
    CommandName(const char* text) : text_(text ? text : "") {}
    CommandName(std::string text) : text_(std::move(text)) {}

    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    friend bool operator==(const CommandName&, const CommandName&) = default;

private:
    std::string text_;
};
