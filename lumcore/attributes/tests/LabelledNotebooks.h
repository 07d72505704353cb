#pragma once

// Page sets labelled with the library's own label classes, for tests of the
// views and word index built over their label indexes.
#include <string>
#include <vector>

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora::test {

inline Scribble labelledScribble(std::int64_t timestamp, const Handle<Attribute>& label) {
    Scribble scribble(timestamp);
    AttributeSet attributes;
    attributes.addAttribute(label);
    scribble.setAttributes(attributes);
    return scribble;
}

inline Handle<Attribute> keyword(const std::string& text) {
    return makeHandle<KeywordAttribute>(text);
}

inline Handle<Attribute> toDo(const std::string& text) {
    return makeHandle<ToDoAttribute>(text, 0);
}

// One page per inner list, one scribble per label; timestamps count up from
// `firstTimestamp` in page order. An empty name leaves the set unnamed.
inline PageSet labelledPageSet(const std::string& name,
                               const std::vector<std::vector<Handle<Attribute>>>& pages,
                               std::int64_t firstTimestamp = 1) {
    PageSet pageSet;
    if (!name.empty()) {
        AttributeSet attributes;
        attributes.addAttribute(makeHandle<LocationAttribute>(name));
        pageSet.setAttributes(attributes);
    }
    std::int64_t timestamp = firstTimestamp;
    for (const auto& labels : pages) {
        Page page;
        for (const auto& label : labels) {
            page.addScribble(labelledScribble(timestamp++, label));
        }
        pageSet.addPage(page);
    }
    return pageSet;
}

}  // namespace Lumora::test
