#pragma once

#include <string>

#include "lumcore/base/Handle.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class InkDisplayAttribute;
class Scribble;

// The colour and width every exporter draws a scribble in: a process-wide
// table keyed by attribute class name, and a default for everything else.
// Nothing handed in or out is shared with the table: it keeps its own copies
// and every getter returns a fresh one, with the set-flags preserved.
class Export {
public:
    Export() = delete;

    static Handle<InkDisplayAttribute> getDefaultDisplayAttribute();
    // A null handle when the class has no entry.
    static Handle<InkDisplayAttribute> getDisplayAttribute(const std::string& className);
    // Default, then the class entries in the order the scribble carries its
    // attributes, then the scribble's own display attribute (which ends the
    // walk); each of colour and width is taken only where its flag is set.
    static Handle<InkDisplayAttribute> getDisplayAttribute(const Scribble& scribble);

    // A null attribute stores a default one.
    static void setDisplayAttribute(const std::string& className,
                                    const Handle<InkDisplayAttribute>& attribute);
    // Merges the given entries in their insertion order; nothing is removed.
    static void setDisplayAttributes(const HashTable<Handle<InkDisplayAttribute>>& attributes);
    static void setDefaultDisplayAttribute(const Handle<InkDisplayAttribute>& attribute);
    // Empties the class table; the default stays.
    static void resetDisplayAttributes();
};

}  // namespace Lumora
