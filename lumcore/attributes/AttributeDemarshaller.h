#pragma once

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

class Attribute;
class Page;
class PageSet;
class Scribble;

// What an ink file reader needs to turn attribute records back into
// attributes. Records are untrusted bytes: a damaged one gives
// FileFormatException, a record of a class that cannot be made a null handle.
class AttributeDemarshaller {
public:
    virtual ~AttributeDemarshaller();

    // Starts a new file: forgets the classes introduced so far.
    virtual void resetDemarshaller() = 0;
    // False for a tag this demarshaller cannot read; never throws.
    virtual bool verifyAttributeTag(const Bytes& tag) = 0;
    // The attribute of the record, not yet attached to the holder; null for
    // an empty record or a class that cannot be made.
    virtual Handle<Attribute> demarshallPageSetAttribute(const Bytes& record, PageSet& pageSet) = 0;
    virtual Handle<Attribute> demarshallPageAttribute(const Bytes& record, Page& page) = 0;
    virtual Handle<Attribute> demarshallScribbleAttribute(const Bytes& record,
                                                          Scribble& scribble) = 0;
    virtual void interpretTail(const Bytes& tail) = 0;
    // The class table of a random-access file, read before any page.
    virtual void interpretRandomAccessData(const Bytes& data) = 0;

protected:
    AttributeDemarshaller() = default;
    AttributeDemarshaller(const AttributeDemarshaller&) = default;
    AttributeDemarshaller& operator=(const AttributeDemarshaller&) = default;
};

}  // namespace Lumora
