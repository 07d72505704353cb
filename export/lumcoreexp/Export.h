#pragma once

#include <string>

#include "export/lumcoreexp/DisplaySettings.h"
#include "lumcore/base/Handle.h"
#include "lumcore/base/HashTable.h"

namespace Lumora {

class InkDisplayAttribute;
class Scribble;

// The process-wide display settings, for callers that draw with one look for
// the whole program. The static operations work on settings(); the writers'
// forms without a DisplaySettings argument draw with it. An export that has
// its own settings passes them to the writer instead, and leaves these alone.
class Export {
public:
    Export() = delete;

    static DisplaySettings& settings();

    static Handle<InkDisplayAttribute> getDefaultDisplayAttribute();
    // A null handle when the class has no entry.
    static Handle<InkDisplayAttribute> getDisplayAttribute(const std::string& className);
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
