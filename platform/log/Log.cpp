/*
 * Routes each message to the installed sink or, without one, through the logging rules to standard
 * error. The sink and the rules are process-wide state, each behind its own mutex. Rules are
 * parsed from text into a list kept in the order written, and a query walks the whole list so that
 * later rules override earlier ones.
 */
#include "platform/log/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace zoq::platform::log {
namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

// An empty sink stands for the default output. Callers hold sinkMutex() while they use the
// reference.
Sink& currentSink() {
    static Sink sink;
    return sink;
}

struct Rule {
    std::string pattern;
    std::optional<Level> level;  // none: every level
    bool enable = false;
};

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Turns "zoq.test.debug = true" into the pattern "zoq.test", level debug, enable true. A line
// without '=' or with a value other than true or false gives nullopt and is dropped by parseRules.
std::optional<Rule> parseRule(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view value = trimmed(line.substr(equals + 1));
    if (value != "true" && value != "false") {
        return std::nullopt;
    }
    Rule rule;
    rule.enable = value == "true";
    std::string_view key = trimmed(line.substr(0, equals));
    static constexpr std::pair<std::string_view, Level> kLevels[] = {
        {".debug", Level::debug},
        {".info", Level::info},
        {".warning", Level::warning},
        {".critical", Level::error},
    };
    for (const auto& [suffix, level] : kLevels) {
        // The key must be longer than the suffix, so a key of just ".debug" stays a pattern and is
        // not cut to nothing.
        if (key.size() > suffix.size() && key.substr(key.size() - suffix.size()) == suffix) {
            rule.level = level;
            key.remove_suffix(suffix.size());
            break;
        }
    }
    if (key.empty()) {
        return std::nullopt;
    }
    rule.pattern = std::string(key);
    return rule;
}

std::vector<Rule> parseRules(std::string_view text) {
    std::vector<Rule> rules;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of(";\n");
        if (auto rule = parseRule(text.substr(0, end))) {
            rules.push_back(std::move(*rule));
        }
        // With no separator left, end is npos: the rule above took the whole rest, and the empty
        // view ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return rules;
}

bool matches(std::string_view pattern, std::string_view name) {
    // The pattern must not be empty for front(); parseRule ensures that.
    const bool leading = pattern.front() == '*';
    const bool trailing = pattern.size() > 1 && pattern.back() == '*';
    if (pattern == "*") {
        return true;
    }
    // The text between the stars: "*.uploads" leaves ".uploads", compared with the end of the
    // name, and "zoq.quenby.*" leaves "zoq.quenby.", compared with its start.
    const std::string_view core =
        pattern.substr(leading ? 1 : 0, pattern.size() - (leading ? 1 : 0) - (trailing ? 1 : 0));
    if (leading && trailing) {
        return name.find(core) != std::string_view::npos;
    }
    if (leading) {
        return name.size() >= core.size() && name.substr(name.size() - core.size()) == core;
    }
    if (trailing) {
        return name.substr(0, core.size()) == core;
    }
    return name == core;
}

std::mutex& rulesMutex() {
    static std::mutex mutex;
    return mutex;
}

// The environment is read on the first call only. Callers hold rulesMutex() as long as they use
// the list.
std::vector<Rule>& currentRules() {
    static std::vector<Rule> rules = [] {
        const char* text = std::getenv("QT_LOGGING_RULES");
        return parseRules(text != nullptr ? text : "");
    }();
    return rules;
}

}  // namespace

void writeToStandardError(const Category&, Level, std::string_view message) {
    std::string line(message);
    line += '\n';
    // One write a line, so lines from several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool enabled(const Category& category, Level level) {
    bool enable = level != Level::debug;
    const std::lock_guard lock(rulesMutex());
    for (const Rule& rule : currentRules()) {
        if ((!rule.level || *rule.level == level) && matches(rule.pattern, category.name())) {
            // No early exit, since a later match has to override this one.
            enable = rule.enable;
        }
    }
    return enable;
}

void setRules(std::string_view rules) {
    // Parsed before locking, so that other threads wait only for the swap.
    std::vector<Rule> parsed = parseRules(rules);
    const std::lock_guard lock(rulesMutex());
    currentRules() = std::move(parsed);
}

void write(const Category& category, Level level, std::string_view message) {
    Sink sink;
    {
        const std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    // Called outside the lock: a sink may log again or replace itself.
    if (sink) {
        sink(category, level, message);
    } else if (enabled(category, level)) {
        writeToStandardError(category, level, message);
    }
}

Sink setSink(Sink sink) {
    // Reading the old sink and storing the new one happen under one lock, so two callers cannot
    // both be handed the same predecessor.
    const std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

}  // namespace zoq::platform::log
