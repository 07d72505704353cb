#pragma once

#include "lumcore/base/Handle.h"

namespace Lumora {

// A way back to a counted object that does not own it, for the listeners an
// object hangs on the things it keeps: a handle there would close a cycle
// that nothing breaks. The object makes the link, hands copies out, and cuts
// it when it goes; a copy then reaches nothing. Copies share one link.
template <class T>
class BackLink {
public:
    explicit BackLink(T* target) : value_(makeHandle<Value>(target)) {}

    // The object, held for as long as the caller keeps the handle, or an
    // empty handle once the link is cut.
    Handle<T> get() const { return Handle<T>(value_->target); }
    void cut() { value_->target = nullptr; }

private:
    struct Value : TakesHandle {
        explicit Value(T* t) : target(t) {}
        T* target;
    };

    Handle<Value> value_;
};

}  // namespace Lumora
