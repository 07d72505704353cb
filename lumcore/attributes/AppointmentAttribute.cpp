/*
 * Implements a dated text label that marks a scribble as an appointment. Text and date travel
 * through the shared dated-label helpers, followed by an optional display mode, and marshall and
 * demarshall must keep that same order. The static functions look up the label by its exact class
 * name and leave the page changes to TextAttribute.
 */
#include "lumcore/attributes/AppointmentAttribute.h"

#include "lumcore/attributes/LabelPayload.h"
#include "lumcore/attributes/Payload.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

// Constant initialisation makes both factories ready before any dynamic initialiser runs, so the
// library's load step can register them whatever the order of translation units.
constinit AppointmentAttributeFactory AppointmentAttribute::factory;
constinit AppointmentAttributeIndexEntryFactory AppointmentAttribute::entryFactory;

AppointmentAttribute::~AppointmentAttribute() = default;

Handle<Attribute> AppointmentAttribute::clone() {
    return makeHandle<AppointmentAttribute>(getText(), getDate());
}

Bytes AppointmentAttribute::marshall(const Scribble&) {
    return payload::write([this](InkOutputStream& out) {
        marshallDatedText(out);
        payload::writeDisplayModeIfSet(out, *this);
    });
}

// The version is ignored. The display mode is optional, so a payload that ends after the date is
// still accepted.
void AppointmentAttribute::demarshall(const Bytes& bytes, std::int32_t, Scribble&) {
    InkInputStream in(bytes, 0);
    demarshallDatedText(in);
    payload::readOptionalDisplayMode(in, *this);
}

Handle<AppointmentAttribute> AppointmentAttribute::getAppointmentAttribute(
    const Scribble& scribble) {
    return Handle<AppointmentAttribute>(scribble.getAttributes().getAttributeOfClass(className));
}

Scribble AppointmentAttribute::addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                              const std::string& text, std::int64_t date) {
    return TextAttribute::addAttributeTo(page, scribbles,
                                         makeHandle<AppointmentAttribute>(text, date));
}

void AppointmentAttribute::editAttributeOn(Page& page, const Scribble& scribble,
                                           const std::string& text, std::int64_t date) {
    const Handle<AppointmentAttribute> old = getAppointmentAttribute(scribble);
    if (!old) {
        return;
    }
    // A fresh label replaces the old one. Date 0 means keep, so this call cannot set a date of 0,
    // while an empty text is passed on as given.
    TextAttribute::editAttributeOn(
        page, scribble, makeHandle<AppointmentAttribute>(text, date == 0 ? old->getDate() : date));
}

InkArray<Scribble> AppointmentAttribute::removeAttributeFrom(Page& page, const Scribble& scribble) {
    if (!getAppointmentAttribute(scribble)) {
        return InkArray<Scribble>();
    }
    return TextAttribute::removeAttributeFrom(page, scribble, className);
}

AppointmentAttributeIndexEntry::~AppointmentAttributeIndexEntry() = default;

}  // namespace Lumora
