#pragma once

namespace Lumora {

// A cursor over a sequence: getItem gives the current item while hasMore says
// there is one; advance steps on; restart goes back to the first item.
template <class T>
class Enumeration {
public:
    virtual ~Enumeration() = default;
    virtual void advance() {}
    virtual T getItem() const = 0;
    virtual bool hasMore() const { return false; }
    virtual void restart() = 0;
};

}  // namespace Lumora
