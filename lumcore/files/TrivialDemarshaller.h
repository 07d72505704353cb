/*
 * Serves where a demarshaller is required but the attributes are not wanted. It adds no state of
 * its own, so resetting has nothing to clear, and the tail and the random access data are taken
 * without being looked at.
 */
#pragma once

#include "lumcore/attributes/AttributeDemarshaller.h"

namespace Lumora {

// Accepts every file and drops every attribute.
class TrivialDemarshaller : public AttributeDemarshaller {
public:
    TrivialDemarshaller() = default;
    ~TrivialDemarshaller() override;
    void resetDemarshaller() override {}
    bool verifyAttributeTag(const Bytes&) override { return true; }
    Handle<Attribute> demarshallPageSetAttribute(const Bytes&, PageSet&) override;
    Handle<Attribute> demarshallPageAttribute(const Bytes&, Page&) override;
    Handle<Attribute> demarshallScribbleAttribute(const Bytes&, Scribble&) override;
    void interpretTail(const Bytes&) override {}
    void interpretRandomAccessData(const Bytes&) override {}
};

}  // namespace Lumora
