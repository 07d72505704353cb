/*
 * Turns attributes into the byte records of an ink file and back, and keeps the process-wide table
 * that maps class keys to factories. Writing and reading both number classes from 1: the first
 * record of a class introduces it by key and version, and later records carry only the number. The
 * writer keeps its numbers in ids_, the reader finds a class by its position in demarshInfos_, so
 * records must be read in the order they were written unless a class table was loaded first.
 * formatVersion_ is shared by both directions, and a tag that has been read also changes how page
 * set records are written.
 */
#include "lumcore/attributes/AttributesAggregator.h"

#include <cstring>
#include <memory>

#include "lumcore/attributes/UnknownAttribute.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/io/Utf.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

AttributeMarshaller::~AttributeMarshaller() = default;
AttributeDemarshaller::~AttributeDemarshaller() = default;

namespace {

// Marks a value too large for one byte. 254 is written as the single byte 0xFE, while 255 and
// above become 0xFF followed by the full integer, so 0xFF can't stand for a value by itself.
constexpr std::uint8_t escape = 0xFF;
constexpr std::uint32_t tagHeaderLength = 9;

using Registry = HashTable<AggregatableAttributeFactory*>;

// The function-local static is built on first use, so a factory can register during static
// initialization whatever the order in which translation units are initialized.
std::unique_ptr<Registry>& registrySlot() {
    static std::unique_ptr<Registry> registry;
    return registry;
}

// Creates the table on demand, also after releaseRegistry(), so a lookup or registration made then
// works on a new, empty table.
Registry& registry() {
    std::unique_ptr<Registry>& slot = registrySlot();
    if (!slot) {
        slot = std::make_unique<Registry>();
    }
    return *slot;
}

void writeCompressedInt(InkOutputStream& out, std::uint32_t value) {
    if (value < escape) {
        out.writeUnsignedByte(static_cast<std::uint8_t>(value));
        return;
    }
    out.writeUnsignedByte(escape);
    out.writeUnsignedInt(value);
}

// Differs from the int form only after the escape, where two bytes follow instead of four. Each
// field must be read with the form it was written with, or the fields after it shift.
void writeCompressedShort(InkOutputStream& out, std::uint16_t value) {
    if (value < escape) {
        out.writeUnsignedByte(static_cast<std::uint8_t>(value));
        return;
    }
    out.writeUnsignedByte(escape);
    out.writeUnsignedShort(value);
}

std::uint32_t readCompressedInt(InkInputStream& in) {
    const std::uint8_t first = in.readUnsignedByte();
    return first != escape ? first : in.readUnsignedInt();
}

std::uint16_t readCompressedShort(InkInputStream& in) {
    const std::uint8_t first = in.readUnsignedByte();
    return first != escape ? first : in.readUnsignedShort();
}

// The class key of an introduction: a 2-byte length and the bytes.
std::string readClassKey(InkInputStream& in) {
    const std::uint16_t length = in.readUnsignedShort();
    const Bytes key = in.read(length);
    // A key cut off by the end of the record must fail here, otherwise its shortened form would be
    // introduced as another class.
    if (key.length() != length) {
        throw IOException("end of file");
    }
    return std::string(key.data() ? key.data() : "", key.length());
}

// Whether a key read from a class introduction can also be listed in the
// class table, which stores keys as UTF strings. Keys are ASCII in practice;
// anything else is kept under the unknown class's own key.
bool isStorableKey(const std::string& key) {
    try {
        return utf::encodeForStorage(key) == key;
    } catch (const IOException&) {
        return false;
    }
}

}  // namespace

AttributesAggregator::AttributesAggregator(bool keepUnknown) : keepUnknown_(keepUnknown) {}

AttributesAggregator::~AttributesAggregator() = default;

void AttributesAggregator::registerAttribute(AggregatableAttributeFactory& factory) {
    registry().put(factory.getAttributeName(), &factory);
}

void AttributesAggregator::deregisterAttribute(const AggregatableAttributeFactory& factory) {
    const std::string key = factory.getAttributeName();
    // Another factory may have taken over the key since. If B was registered after A under the
    // same key, deregistering A leaves B in place.
    if (findFactory(key) == &factory) {
        registry().remove(key);
    }
}

AggregatableAttributeFactory* AttributesAggregator::findFactory(const std::string& className) {
    AggregatableAttributeFactory* const* found = registry().find(className);
    return found ? *found : nullptr;
}

// Drops only the table, since the factories aren't owned. Aggregators keep the factory pointers
// already stored in their demarshInfos_, so those factories must outlive any further reading.
void AttributesAggregator::releaseRegistry() {
    registrySlot().reset();
}

AttributeDemarshaller* AttributesAggregator::createDemarshaller() {
    return new AttributesAggregator();
}

void AttributesAggregator::resetMarshaller() {
    ids_.removeAll();
}

// With format version 1 the tag is ten bytes long: the nine header characters without a
// terminator, then 0x01.
Bytes AttributesAggregator::attributeTag() {
    BytesStream bytes;
    InkOutputStream out(bytes);
    out.write(_tagHeader, tagHeaderLength);
    writeCompressedInt(out, static_cast<std::uint32_t>(formatVersion_));
    return bytes.getBytes();
}

// Builds one record: class number or introduction, the flag byte of page set records, payload
// length, payload. The holder's type picks the marshall() overload. An attribute that isn't
// aggregatable gives an empty record, which demarshallRecord() reads as null.
template <class Holder>
Bytes AttributesAggregator::marshallRecord(const Handle<Attribute>& attribute, const Holder& holder,
                                           bool pageSetRecord) {
    const Handle<AggregatableAttribute> aggregatable(attribute);
    if (!aggregatable) {
        return Bytes();
    }
    // Runs before a number is assigned: if marshall() throws, the class isn't marked as introduced
    // without its introduction having been written.
    const Bytes payload = aggregatable->marshall(holder);
    BytesStream bytes;
    InkOutputStream out(bytes);
    const std::string key = aggregatable->getAttributeName();
    if (const std::uint16_t* id = ids_.find(key)) {
        writeCompressedShort(out, *id);
    } else {
        // Numbers start at 1 because 0 in this place announces an introduction. The third class of
        // a file gets 3, and its next record starts with 3 instead of the key.
        ids_.put(key, static_cast<std::uint16_t>(ids_.count() + 1));
        out.writeUnsignedByte(0);
        out.writeUnsignedShort(static_cast<std::uint16_t>(key.size()));
        out.write(key.data(), static_cast<std::uint32_t>(key.size()));
        writeCompressedInt(out, static_cast<std::uint32_t>(aggregatable->version()));
    }
    if (pageSetRecord && formatVersion_ != 0) {
        const bool unknown = dynamic_cast<const UnknownAttribute*>(aggregatable.get()) != nullptr;
        out.writeUnsignedByte(unknown ? 1 : 0);
    }
    if (payload.length() == 0) {
        out.writeUnsignedByte(0);
    } else {
        // The length is stored plus one, as 0 already stands for no payload: five bytes are
        // announced as 6.
        writeCompressedInt(out, payload.length() + 1);
        out.write(payload);
    }
    return bytes.getBytes();
}

Bytes AttributesAggregator::marshallPageSetAttribute(const Handle<Attribute>& attribute,
                                                     const PageSet& pageSet) {
    return marshallRecord(attribute, pageSet, true);
}

Bytes AttributesAggregator::marshallPageAttribute(const Handle<Attribute>& attribute,
                                                  const Page& page) {
    return marshallRecord(attribute, page, false);
}

Bytes AttributesAggregator::marshallScribbleAttribute(const Handle<Attribute>& attribute,
                                                      const Scribble& scribble) {
    return marshallRecord(attribute, scribble, false);
}

Bytes AttributesAggregator::marshallTail() {
    return Bytes();
}

// The table lists keys without their numbers. interpretRandomAccessData() numbers them by
// position, so the format relies on ids_ enumerating keys in the order they were added.
Bytes AttributesAggregator::marshallRandomAccessData() {
    BytesStream bytes;
    InkOutputStream out(bytes);
    out.writeInt(ids_.count());
    for (auto e = ids_.getEnumeration(); e.hasMore(); e.advance()) {
        out.writeUTF(e.key());
    }
    return bytes.getBytes();
}

void AttributesAggregator::resetDemarshaller() {
    demarshInfos_.clear();
    randomAccess_ = false;
}

bool AttributesAggregator::verifyAttributeTag(const Bytes& tag) {
    if (tag.length() == 0) {
        return false;
    }
    try {
        InkInputStream in(tag, 0);
        const Bytes header = in.read(tagHeaderLength);
        if (std::memcmp(header.data(), _tagHeader, header.length()) != 0) {
            return false;
        }
        // Set only once the header matches and the version has been read. Do this before reading
        // page set records, because version 0 has no flag byte in them.
        formatVersion_ = static_cast<std::int32_t>(readCompressedInt(in));
        return true;
    } catch (const IOException&) {
        return false;
    }
}

// Looks the factory up once, when the class is introduced; later changes to the registry don't
// reach the entry. With keepUnknown_ off, an unregistered class gets a null factory and its
// records come back as null handles.
AttributesAggregator::DemarshInfo AttributesAggregator::makeInfo(const std::string& className,
                                                                 std::int32_t version) const {
    AggregatableAttributeFactory* factory = findFactory(className);
    if (!factory && keepUnknown_) {
        factory = &UnknownAttribute::factory;
    }
    return DemarshInfo{factory, version, className};
}

// The pointer returned points into demarshInfos_ and is valid only until the next entry is
// appended.
const AttributesAggregator::DemarshInfo* AttributesAggregator::introduce(
    const std::string& className, std::int32_t version) {
    if (randomAccess_) {
        // The class table came first: an introduction must name a class it
        // already holds.
        for (const DemarshInfo& info : demarshInfos_) {
            if (info.className == className) {
                return &info;
            }
        }
        // Adding the class here would give it a number that the table didn't assign, so the record
        // is given up as a null handle instead.
        return nullptr;
    }
    // Appended even when the key is already present, which keeps positions in step with the
    // numbers the writer handed out.
    demarshInfos_.push_back(makeInfo(className, version));
    return &demarshInfos_.back();
}

// Reads the fields in the order marshallRecord() writes them. Anything thrown on the way, also by
// the attribute's own demarshall(), leaves as FileFormatException with the caller's message.
template <class Holder>
Handle<Attribute> AttributesAggregator::demarshallRecord(const Bytes& record, Holder& holder,
                                                         bool pageSetRecord, const char* failure) {
    if (record.length() == 0) {
        return Handle<Attribute>();
    }
    try {
        InkInputStream in(record, 0);
        const DemarshInfo* info = nullptr;
        if (const std::uint16_t id = readCompressedShort(in); id != 0) {
            // Number 1 is entry 0. A number beyond the classes known so far leaves info null, and
            // the record ends as a null handle rather than an error.
            if (id <= demarshInfos_.size()) {
                info = &demarshInfos_[id - 1u];
            }
        } else {
            const std::string key = readClassKey(in);
            const auto version = static_cast<std::int32_t>(readCompressedInt(in));
            info = introduce(key, version);
        }
        // Mirrors the writer, so a file written with any version reads back.
        if (pageSetRecord && formatVersion_ != 0) {
            in.readUnsignedByte();
        }
        const std::uint32_t length = readCompressedInt(in);
        const Bytes payload = length != 0 ? in.read(length - 1) : Bytes();
        // Tested only after introduce() has run, so a class that can't be made still takes its
        // number and later records find the right entry.
        if (!info || !info->factory) {
            return Handle<Attribute>();
        }
        Handle<AggregatableAttribute> attribute = info->factory->createAttribute();
        if (!attribute) {
            return Handle<Attribute>();
        }
        auto* unknown = dynamic_cast<UnknownAttribute*>(attribute.get());
        if (unknown && isStorableKey(info->className)) {
            unknown->setOriginalClass(info->className, info->version);
        }
        attribute->demarshall(payload, info->version, holder);
        return attribute;
    } catch (...) {
        throw FileFormatException(failure);
    }
}

Handle<Attribute> AttributesAggregator::demarshallPageSetAttribute(const Bytes& record,
                                                                   PageSet& pageSet) {
    return demarshallRecord(record, pageSet, true,
                            "Error in AttributesAggregator::demarshallPageSetAttributes()");
}

Handle<Attribute> AttributesAggregator::demarshallPageAttribute(const Bytes& record, Page& page) {
    return demarshallRecord(record, page, false,
                            "Error in AttributesAggregator::demarshallPageAttributes()");
}

Handle<Attribute> AttributesAggregator::demarshallScribbleAttribute(const Bytes& record,
                                                                    Scribble& scribble) {
    return demarshallRecord(record, scribble, false,
                            "Error in AttributesAggregator::demarshallScribbleAttributes()");
}

void AttributesAggregator::interpretTail(const Bytes& tail) {
    // Each class with a factory sees the whole tail through a newly made attribute that isn't
    // attached to any holder.
    for (const DemarshInfo& info : demarshInfos_) {
        if (!info.factory) {
            continue;
        }
        if (Handle<AggregatableAttribute> attribute = info.factory->createAttribute()) {
            attribute->interpretTail(tail, info.version);
        }
    }
}

// Call resetDemarshaller() first: entries are appended to demarshInfos_, and table entry i answers
// to number i + 1 only if the list was empty. ids_ is refilled with the same numbers, so records
// written afterwards by this object continue the file's numbering.
void AttributesAggregator::interpretRandomAccessData(const Bytes& data) {
    randomAccess_ = true;
    ids_.removeAll();
    InkInputStream in(data, 0);
    const std::int32_t count = in.readInt();
    // Entries are appended as they are read, never reserved by the count: a
    // damaged count ends at the end of the data.
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string key = in.readUTF();
        demarshInfos_.push_back(makeInfo(key, 0));
        ids_.put(key, static_cast<std::uint16_t>(i + 1));
    }
}

}  // namespace Lumora
