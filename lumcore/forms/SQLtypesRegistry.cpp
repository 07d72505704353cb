/*
 * Keeps SQL type codes and names as a list of pairs, searched from the front and walked by
 * position through SQLtypesEnumeration.
 */
#include "lumcore/forms/SQLtypesRegistry.h"

#include "lumcore/base/Exception.h"

namespace Lumora {

void SQLtypesRegistry::add(int code, const std::string& name) {
    for (const auto& entry : entries_) {
        // Only an exact pair is a duplicate, so one code may have several names.
        if (entry.first == code && entry.second == name) {
            return;
        }
    }
    // Growing the vector can invalidate name references handed out earlier.
    entries_.emplace_back(code, name);
}

int SQLtypesRegistry::typeAt(int i) const {
    if (i < 0 || i >= count()) {
        throw FieldException("SQLtypesRegistry::typeAt() unregistered SQLtype");
    }
    return entries_[static_cast<std::size_t>(i)].first;
}

const std::string& SQLtypesRegistry::nameOfTypeAt(int i) const {
    if (i < 0 || i >= count()) {
        throw FieldException("SQLtypesRegistry::nameOfTypeAt() unregistered SQLtype");
    }
    return entries_[static_cast<std::size_t>(i)].second;
}

const std::string& SQLtypesRegistry::nameOfRegisteredType(int code) const {
    for (const auto& entry : entries_) {
        // The first match wins: after (4, INTEGER) and (4, INT), code 4 gives INTEGER, while both
        // names give 4.
        if (entry.first == code) {
            return entry.second;
        }
    }
    throw FieldException("SQLtypesRegistry::nameOfRegisteredType() unregistered SQLtype");
}

int SQLtypesRegistry::numberOfRegisteredType(const std::string& name) const {
    for (const auto& entry : entries_) {
        if (entry.second == name) {
            return entry.first;
        }
    }
    throw FieldException("SQLtypesRegistry::numberOfRegisteredType() unregistered SQLtype");
}

void SQLtypesEnumeration::advance() {
    // The position stops at count(), where getItem throws through typeAt.
    if (hasMore()) {
        ++position_;
    }
}

}  // namespace Lumora
