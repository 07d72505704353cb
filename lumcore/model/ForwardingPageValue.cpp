/*
 * Passes page operations to the held value, going through content() so that its data is read
 * first. Methods that change the page call changed() once the held value has returned, so a read
 * or change that throws skips that hook. The listener methods go round content() and trigger no
 * read; unread_ alone decides which listener list they use.
 */
#include "lumcore/model/ForwardingPageValue.h"

#include "lumcore/base/Listener.h"

namespace Lumora {

ForwardingPageValue::~ForwardingPageValue() = default;

Scribble ForwardingPageValue::addAttributedScribble(const InkArray<Scribble>& group,
                                                    const Handle<Attribute>& attribute,
                                                    const std::int64_t& timestamp) {
    Scribble made = content().addAttributedScribble(group, attribute, timestamp);
    changed();
    return made;
}

void ForwardingPageValue::addScribble(const Scribble& scribble) {
    content().addScribble(scribble);
    changed();
}

Handle<PageValue> ForwardingPageValue::clone() {
    // Copying needs the data, so it forces the read, but it does not count as a change.
    return content().clone();
}

Handle<PageValue> ForwardingPageValue::deepclone() {
    return content().deepclone();
}

void ForwardingPageValue::deleteScribbleAt(std::int32_t index) {
    content().deleteScribbleAt(index);
    changed();
}

AttributeSet ForwardingPageValue::getAttributes() {
    return content().getAttributes();
}

std::int32_t ForwardingPageValue::indexOf(const Scribble& scribble) {
    return content().indexOf(scribble);
}

void ForwardingPageValue::insertScribbleAt(const Scribble& scribble, std::int32_t index) {
    content().insertScribbleAt(scribble, index);
    changed();
}

Page ForwardingPageValue::rotate(Page::Rotation rotation) {
    return content().rotate(rotation);
}

Scribble ForwardingPageValue::scribbleAt(std::int32_t index) {
    return content().scribbleAt(index);
}

std::int32_t ForwardingPageValue::scribbleCount() {
    return content().scribbleCount();
}

const InkArray<Scribble>& ForwardingPageValue::scribbles() {
    // The reference comes straight from the held value and is no longer valid than that value's
    // own list.
    return content().scribbles();
}

void ForwardingPageValue::setAttributes(const AttributeSet& attributes) {
    content().setAttributes(attributes);
    changed();
}

void ForwardingPageValue::setModifyDate(std::int64_t time) {
    // Reads the data first, unlike getModifyDate(), which asks the held value as it stands.
    content().setModifyDate(time);
    changed();
}

void ForwardingPageValue::setPageSize(const PageSize& size) {
    content().setPageSize(size);
    changed();
}

void ForwardingPageValue::statusOfScribbles(const char* prefix, std::ostream& os) {
    content().statusOfScribbles(prefix, os);
}

ListenerEnumeration ForwardingPageValue::getListenerEnumeration() const {
    // Once unread_ is false the list in the base class is no longer consulted, so listeners added
    // earlier must be on the held value by then or they are not enumerated.
    return unread_ ? PageValue::getListenerEnumeration() : held().getListenerEnumeration();
}

void ForwardingPageValue::addListener(const Handle<Listener>& listener) {
    if (unread_) {
        PageValue::addListener(listener);
    } else {
        held().addListener(listener);
    }
}

void ForwardingPageValue::removeListener(const Handle<Listener>& listener) {
    if (unread_) {
        PageValue::removeListener(listener);
    } else {
        held().removeListener(listener);
    }
}

}  // namespace Lumora
