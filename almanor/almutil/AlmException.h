#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// One typed extra value of an error: a number or a text.
using AlmValue = std::variant<long long, std::string>;

// almutil's error object. Copies share one state, so the copy that is thrown
// and the one almutil keeps as the pending error are the same object: marking
// a caught copy marks the pending one.
class CAlmException {
public:
    static constexpr uint32_t kCaught = 1;

    CAlmException(int number, std::vector<AlmValue> extras, std::string source, int mode);
    virtual ~CAlmException() = default;

    int number() const { return state_->number; }
    const std::vector<AlmValue>& extras() const { return state_->extras; }
    const std::string& source() const { return state_->source; }
    // The mode of the scoped setting for this number when it was raised (-1: none).
    int mode() const { return state_->mode; }

    uint32_t flags() const { return state_->flags; }
    bool caught() const { return (state_->flags & kCaught) != 0; }
    void setCaught(bool caught);

    // The object's second operation: reports itself through the error hook
    // registered for the reporting window. No-op when no hook is registered.
    virtual void report() const;

    bool sameObject(const CAlmException& other) const { return state_ == other.state_; }

private:
    struct State {
        int number = 0;
        std::vector<AlmValue> extras;
        std::string source;
        int mode = -1;
        uint32_t flags = 0;
    };
    std::shared_ptr<State> state_;
};
