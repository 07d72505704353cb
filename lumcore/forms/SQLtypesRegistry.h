#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lumcore/base/Enumeration.h"

namespace Lumora {

// SQL type codes with their names, in registration order.
class SQLtypesRegistry {
public:
    // Adds the entry unless the same code and name are there already.
    void add(int code, const std::string& name);
    int count() const { return static_cast<int>(entries_.size()); }

    int typeAt(int i) const;
    const std::string& nameOfTypeAt(int i) const;
    const std::string& nameOfRegisteredType(int code) const;
    int numberOfRegisteredType(const std::string& name) const;

private:
    std::vector<std::pair<int, std::string>> entries_;
};

class SQLtypesEnumeration : public Enumeration<int> {
public:
    explicit SQLtypesEnumeration(const SQLtypesRegistry& registry) : registry_(&registry) {}

    void advance() override;
    int getItem() const override { return registry_->typeAt(position_); }
    bool hasMore() const override { return position_ < registry_->count(); }
    void restart() override { position_ = 0; }
    const std::string& getNameOfItem() const { return registry_->nameOfTypeAt(position_); }

private:
    int position_ = 0;
    const SQLtypesRegistry* registry_;
};

}  // namespace Lumora
