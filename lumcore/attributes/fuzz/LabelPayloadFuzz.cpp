// Feeds arbitrary payloads to the readers of the indexed labels and of their
// index entries. The first byte picks the class; the rest is the payload. A
// read must succeed or throw the documented AttributeCreationException or
// IOException; whatever was read must write again.
#include <cstddef>
#include <cstdint>

#include "lumcore/attributes/AppointmentAttribute.h"
#include "lumcore/attributes/EmailAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace {

using namespace Lumora;

Handle<AggregatableAttribute> labelOf(std::uint8_t kind) {
    switch (kind % 5) {
        case 0:
            return makeHandle<AppointmentAttribute>();
        case 1:
            return makeHandle<ToDoAttribute>();
        case 2:
            return makeHandle<PhoneMsgAttribute>();
        case 3:
            return makeHandle<EmailAttribute>();
        default:
            return makeHandle<KeywordAttribute>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Bytes payload(reinterpret_cast<const char*>(data) + 1,
                        static_cast<std::uint32_t>(size - 1));
    const Handle<AggregatableAttribute> label = labelOf(data[0]);
    Scribble scribble;
    if (data[0] < 128) {
        try {
            label->demarshall(payload, 0, scribble);
        } catch (const AttributeCreationException&) {
        } catch (const IOException&) {
        }
        label->marshall(scribble);
        label->clone();
        return 0;
    }
    const PageSet none;
    const char* key = label->getAttributeName();
    Handle<ScribbleAttributeIndexEntry> entry =
        ScribbleAttributeIndexValue::findIndexEntry(key)->createEntry(0, key, 0, 0, 0, "");
    try {
        entry->demarshallEntry(payload, none);
    } catch (const IOException&) {
    }
    entry->marshallEntry(none);
    return 0;
}
