/*
 * Answers each attribute, whether of a page set, a page or a scribble, with an empty handle and
 * leaves its bytes and holder untouched.
 */
#include "lumcore/files/TrivialDemarshaller.h"

#include "lumcore/model/Attribute.h"

namespace Lumora {

TrivialDemarshaller::~TrivialDemarshaller() = default;

Handle<Attribute> TrivialDemarshaller::demarshallPageSetAttribute(const Bytes&, PageSet&) {
    return {};
}

Handle<Attribute> TrivialDemarshaller::demarshallPageAttribute(const Bytes&, Page&) {
    return {};
}

Handle<Attribute> TrivialDemarshaller::demarshallScribbleAttribute(const Bytes&, Scribble&) {
    return {};
}

}  // namespace Lumora
