/*
 * Writes a page set from front to back as header, page count, pages, page set attributes and tail.
 * The steps are virtual, so a version can replace one and keep the others, and it must supply the
 * coding of points itself. Output goes through one stream pointer, which names the writer's own
 * stream, the caller's, or one set by a redirect. The marshaller is reset before the header asks
 * for its tag and gives its tail after the last attribute.
 */
#include "lumcore/files/WriterBase.h"

#include "lumcore/attributes/AttributeMarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/IOProgress.h"
#include "lumcore/io/InkOutputStream.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/AttributeSet.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"

namespace Lumora {

WriterInterface::~WriterInterface() = default;

// The stream pointer is taken from the owned stream, so the owned one has to stay declared first
// in the class.
WriterBase::WriterBase(std::ostream& stream, IOListener* listener)
    : owned_(std::make_unique<InkOutputStream>(stream)), out_(owned_.get()), listener_(listener) {}

// Nothing is owned here: the stream stays the caller's and must outlive the writer.
WriterBase::WriterBase(InkOutputStream& stream, IOListener* listener)
    : out_(&stream), listener_(listener) {}

WriterBase::~WriterBase() = default;

// Values from 0 to 254 take one byte; others take the byte 0xFF and then the full integer. So 254
// is the single byte 0xFE, while 255 and -1 both need the long form.
void WriterBase::writeCompactInt(std::int32_t value) {
    if (value >= 0 && value < 0xFF) {
        out_->writeUnsignedByte(static_cast<unsigned char>(value));
        return;
    }
    out_->writeUnsignedByte(0xFF);
    out_->writeInt(value);
}

void WriterBase::writeByteArray(const Bytes& bytes) {
    if (bytes.length() == 0) {
        writeCompactInt(0);
        return;
    }
    // The stored number is the length plus one, so three bytes are preceded by 4, and 0 is left to
    // mean empty.
    writeCompactInt(static_cast<std::int32_t>(bytes.length() + 1));
    out_->write(bytes);
}

namespace {

// The count goes out ahead of the entries, so each attribute has to produce one: an attribute
// marshalled to empty bytes still takes its place as a 0.
template <class Holder, class Marshall>
void writeAttributeList(WriterBase& writer, const Holder& holder, AttributeMarshaller* marshaller,
                        Marshall&& marshall) {
    if (!marshaller) {
        writer.writeCompactInt(0);
        return;
    }
    const AttributeSet attributes = holder.getAttributes();
    writer.writeCompactInt(attributes.attributeCount());
    for (auto e = attributes.getEnumeration(); e.hasMore(); e.advance()) {
        writer.writeByteArray(marshall(e.getItem()));
    }
}

}  // namespace

void WriterBase::writeHeader(AttributeMarshaller* marshaller) {
    out_->writeInt(versionNumber());
    writeByteArray(marshaller ? marshaller->attributeTag() : Bytes());
}

void WriterBase::writePageSet(const PageSet& pageSet, AttributeMarshaller* marshaller) {
    if (listener_) {
        listener_->start();
    }
    try {
        if (marshaller) {
            marshaller->resetMarshaller();
        }
        writeHeader(marshaller);
        const std::int32_t count = pageSet.pageCount();
        writeCompactInt(count);
        for (std::int32_t i = 0; i < count; ++i) {
            writePageInfo(pageSet.pageAt(i), marshaller);
            if (listener_) {
                listener_->progress(IOProgress(count, i + 1));
            }
        }
        writePageSetAttributes(pageSet, marshaller);
    } catch (const IOException&) {
        if (listener_) {
            listener_->finish();
        }
        // The listener has been told of the end by now; the caller still gets the error.
        throw;
    }
    if (listener_) {
        listener_->finish();
    }
}

// A single page carries neither a page count nor page set attributes, and the listener is not told
// of it.
void WriterBase::writePage(const Page& page, AttributeMarshaller* marshaller) {
    if (marshaller) {
        marshaller->resetMarshaller();
    }
    writeHeader(marshaller);
    writePageInfo(page, marshaller);
    writeByteArray(marshaller ? marshaller->marshallTail() : Bytes());
}

void WriterBase::writePageInfo(const Page& page, AttributeMarshaller* marshaller) {
    const std::int32_t count = page.scribbleCount();
    writeCompactInt(count);
    for (std::int32_t i = 0; i < count; ++i) {
        writeScribble(page.scribbleAt(i), marshaller);
    }
    writeAttributeList(*this, page, marshaller, [&](const Handle<Attribute>& attribute) {
        return marshaller->marshallPageAttribute(attribute, page);
    });
}

void WriterBase::writePageSetAttributes(const PageSet& pageSet, AttributeMarshaller* marshaller) {
    writeAttributeList(*this, pageSet, marshaller, [&](const Handle<Attribute>& attribute) {
        return marshaller->marshallPageSetAttribute(attribute, pageSet);
    });
    writeByteArray(marshaller ? marshaller->marshallTail() : Bytes());
}

// Stores the scribble's time but none for its strokes; each stroke is its point count followed by
// its points.
void WriterBase::writeScribble(const Scribble& scribble, AttributeMarshaller* marshaller) {
    out_->writeSDKTime(scribble.getTimestamp());
    const std::int32_t count = scribble.strokeCount();
    writeCompactInt(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const Stroke stroke = scribble.strokeAt(i);
        writeCompactInt(stroke.pointCount());
        writePoints(stroke);
    }
    writeScribbleAttributes(scribble, marshaller);
}

// Kept apart from the strokes so that a version with its own stroke layout can still end a
// scribble this way.
void WriterBase::writeScribbleAttributes(const Scribble& scribble,
                                         AttributeMarshaller* marshaller) {
    writeAttributeList(*this, scribble, marshaller, [&](const Handle<Attribute>& attribute) {
        return marshaller->marshallScribbleAttribute(attribute, scribble);
    });
}

}  // namespace Lumora
