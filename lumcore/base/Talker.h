#pragma once

#include "lumcore/base/Listener.h"

namespace Lumora {

// Base of the objects that announce their changes. Copies share one listener
// set, so a copy notifies the same listeners.
class Talker {
public:
    virtual ~Talker() = 0;
    virtual ListenerEnumeration getListenerEnumeration() const {
        return listeners_.getEnumeration();
    }

protected:
    Talker() = default;
    Talker(const Talker&) = default;
    Talker& operator=(const Talker&) = default;

    virtual void addListener(const Handle<Listener>& listener) { listeners_.addListener(listener); }
    virtual void removeListener(const Handle<Listener>& listener) {
        listeners_.removeListener(listener);
    }

private:
    ListenerSet listeners_;
};

}  // namespace Lumora
