#pragma once

#include <string>

namespace Lumora {

// How far a long read or write has got: "Processed <current> of <total>".
class IOProgress {
public:
    IOProgress(int total, int current);
    IOProgress(const IOProgress&) = default;
    IOProgress& operator=(const IOProgress&) = default;
    virtual ~IOProgress();

    int total() const { return total_; }
    int current() const { return current_; }
    const std::string& message() const { return message_; }

private:
    int total_;
    int current_;
    std::string message_;
};

// Told once when a long operation starts, once per step and once when it ends.
class IOListener {
public:
    virtual ~IOListener();
    virtual void start() = 0;
    virtual void progress(const IOProgress& progress) = 0;
    virtual void finish() = 0;
};

}  // namespace Lumora
