#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>

#include "lumcore/base/Bytes.h"

namespace Lumora {

class AttributeMarshaller;
class IOListener;
class InkOutputStream;
class Page;
class PageSet;
class Scribble;
class Stroke;

// Writes page sets as ink files of one version.
class WriterInterface {
public:
    virtual ~WriterInterface();
    virtual std::int32_t versionNumber() const = 0;
    virtual void writePageSet(const PageSet& pageSet, AttributeMarshaller* marshaller) = 0;
    virtual void writePage(const Page& page, AttributeMarshaller* marshaller) = 0;

protected:
    WriterInterface() = default;
    WriterInterface(const WriterInterface&) = delete;
    WriterInterface& operator=(const WriterInterface&) = delete;
};

// The record layout shared by the versions, written sequentially. Without a
// marshaller, tags, tails and attribute lists are written empty.
class WriterBase : public WriterInterface {
public:
    ~WriterBase() override;
    void writePageSet(const PageSet& pageSet, AttributeMarshaller* marshaller) override;
    void writePage(const Page& page, AttributeMarshaller* marshaller) override;

    virtual void writePoints(const Stroke& stroke) = 0;
    virtual void writeHeader(AttributeMarshaller* marshaller);
    virtual void writePageInfo(const Page& page, AttributeMarshaller* marshaller);
    virtual void writePageSetAttributes(const PageSet& pageSet, AttributeMarshaller* marshaller);
    virtual void writeScribble(const Scribble& scribble, AttributeMarshaller* marshaller);

    void writeCompactInt(std::int32_t value);
    void writeByteArray(const Bytes& bytes);

protected:
    WriterBase(std::ostream& stream, IOListener* listener);
    WriterBase(InkOutputStream& stream, IOListener* listener);
    InkOutputStream& out() { return *out_; }
    // Sends everything written from now on to stream; returns the previous.
    InkOutputStream* redirect(InkOutputStream* stream) { return std::exchange(out_, stream); }
    IOListener* listener() const { return listener_; }
    void writeScribbleAttributes(const Scribble& scribble, AttributeMarshaller* marshaller);

private:
    std::unique_ptr<InkOutputStream> owned_;
    InkOutputStream* out_;
    IOListener* listener_;
};

}  // namespace Lumora
