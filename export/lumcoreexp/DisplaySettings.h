#pragma once

#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class InkDisplayAttribute;
class Scribble;

// The colour and width an export draws each scribble in: a table keyed by
// attribute class name and a default for everything else. One export's
// settings are a value the caller hands to the writer, so nothing one export
// chose can reach the next. Nothing handed in or out is shared with the
// table: it keeps its own copies and every getter returns a fresh one, with
// the set-flags preserved.
class DisplaySettings {
public:
    // An empty table and the default look.
    DisplaySettings();
    // The given entries (in their insertion order) and default.
    DisplaySettings(const HashTable<Handle<InkDisplayAttribute>>& classes,
                    const Handle<InkDisplayAttribute>& fallback);
    DisplaySettings(const DisplaySettings&);
    DisplaySettings& operator=(const DisplaySettings&);
    ~DisplaySettings();

    Handle<InkDisplayAttribute> getDefaultDisplayAttribute() const;
    // A null handle when the class has no entry.
    Handle<InkDisplayAttribute> getDisplayAttribute(const std::string& className) const;
    // Default, then the class entries in the order the scribble carries its
    // attributes, then the scribble's own display attribute (which ends the
    // walk); each of colour and width is taken only where its flag is set.
    Handle<InkDisplayAttribute> getDisplayAttribute(const Scribble& scribble) const;

    // A null attribute stores a default one.
    void setDisplayAttribute(const std::string& className,
                             const Handle<InkDisplayAttribute>& attribute);
    // Merges the given entries in their insertion order; nothing is removed.
    void setDisplayAttributes(const HashTable<Handle<InkDisplayAttribute>>& attributes);
    void setDefaultDisplayAttribute(const Handle<InkDisplayAttribute>& attribute);
    // Empties the class table; the default stays.
    void resetDisplayAttributes();

private:
    HashTable<Handle<InkDisplayAttribute>> classes_;
    Handle<InkDisplayAttribute> default_;
};

}  // namespace Lumora
