#pragma once

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

// Messages of library code, by named category. The default sink writes each
// message as one line on the standard error stream; programs with a window
// route them to their toolkit's message handler, and tests capture them.
namespace zoq::platform::log {

enum class Level { debug, info, warning, error };

// A named source of messages ("zoq.lumcore.files"): sinks can tell sources
// apart and filter them. Categories are constants of the code that logs.
class Category {
public:
    constexpr explicit Category(const char* name) : name_(name) {}
    constexpr const char* name() const { return name_; }

private:
    const char* name_;
};

// Whether the standard error stream gets `level` messages of `category`.
// Qt's logging rules decide, read once from QT_LOGGING_RULES, so one switch
// serves the Qt programs and the plain libraries alike:
//   QT_LOGGING_RULES="zoq.quenby.*.debug=true"       debug output of Quenby's categories
//   QT_LOGGING_RULES="zoq.lumcore.reader.warning=false"
// Rules are separated by ';' or line breaks; a pattern may start or end with
// '*'; without a level ("zoq.wendle=false") a rule sets all four levels; the
// last rule that matches wins. Without one, debug is off and the rest on.
bool enabled(const Category& category, Level level);
// Replaces the rules read from the environment (tests).
void setRules(std::string_view rules);

// Receives one message, without a final line break.
using Sink = std::function<void(const Category& category, Level level, std::string_view message)>;

// Hands a message to the sink in force (the standard error stream only when
// enabled() says so; an installed sink filters for itself). Safe from any thread.
void write(const Category& category, Level level, std::string_view message);

// Installs a sink and returns the one it replaces; an empty sink restores the
// standard error stream.
Sink setSink(Sink sink);

// The default sink: the message and a line break on the standard error stream,
// with nothing added, so texts appear exactly as the code words them.
void writeToStandardError(const Category& category, Level level, std::string_view message);

// Streams the parts into one message (manipulators such as std::hex apply).
template <typename... Parts>
void write(const Category& category, Level level, Parts&&... parts) {
    std::ostringstream text;
    (text << ... << std::forward<Parts>(parts));
    write(category, level, std::string_view(text.str()));
}

template <typename... Parts>
void debug(const Category& category, Parts&&... parts) {
    write(category, Level::debug, std::forward<Parts>(parts)...);
}
template <typename... Parts>
void info(const Category& category, Parts&&... parts) {
    write(category, Level::info, std::forward<Parts>(parts)...);
}
template <typename... Parts>
void warning(const Category& category, Parts&&... parts) {
    write(category, Level::warning, std::forward<Parts>(parts)...);
}
template <typename... Parts>
void error(const Category& category, Parts&&... parts) {
    write(category, Level::error, std::forward<Parts>(parts)...);
}

// Installs a sink for its lifetime and then puts the previous one back.
class ScopedSink {
public:
    explicit ScopedSink(Sink sink) : previous_(setSink(std::move(sink))) {}
    ~ScopedSink() { setSink(std::move(previous_)); }
    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    Sink previous_;
};

// Collects, while it lives, what the default sink would have written: each
// message and a line break. For tests.
class Capture {
public:
    Capture()
        : sink_([this](const Category&, Level, std::string_view message) {
              const std::lock_guard lock(mutex_);
              text_.append(message).push_back('\n');
          }) {}

    std::string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
    ScopedSink sink_;  // last: installed once the text can take messages
};

}  // namespace zoq::platform::log
