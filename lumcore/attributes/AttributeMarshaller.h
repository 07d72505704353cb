#pragma once

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

class Attribute;
class Page;
class PageSet;
class Scribble;

// What an ink file writer needs to turn attributes into records: the tag of
// the file header, one record per attribute, the tail after the pages and
// the class table of random-access files.
class AttributeMarshaller {
public:
    virtual ~AttributeMarshaller();

    // Starts a new file: class IDs are numbered from 1 again.
    virtual void resetMarshaller() = 0;
    virtual Bytes attributeTag() = 0;
    virtual Bytes marshallPageSetAttribute(const Handle<Attribute>& attribute,
                                           const PageSet& pageSet) = 0;
    virtual Bytes marshallPageAttribute(const Handle<Attribute>& attribute, const Page& page) = 0;
    virtual Bytes marshallScribbleAttribute(const Handle<Attribute>& attribute,
                                            const Scribble& scribble) = 0;
    virtual Bytes marshallTail() = 0;
    virtual Bytes marshallRandomAccessData() = 0;

protected:
    AttributeMarshaller() = default;
    AttributeMarshaller(const AttributeMarshaller&) = default;
    AttributeMarshaller& operator=(const AttributeMarshaller&) = default;
};

}  // namespace Lumora
