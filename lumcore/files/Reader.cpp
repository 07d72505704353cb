/*
 * Picks a handler for ink data by the big-endian number in its first four bytes and leaves the
 * actual reading to it. Factories live in function-local statics: a registry from format number to
 * handler, and one default each for the attribute handlers. findHandler() consumes the number,
 * builds the handler and gives it the source, this reader and the listener, so the source must
 * stand at the number when a read begins. Whole reads destroy the handler before they return,
 * while prepareToReadPageSet() passes it to the caller for use with readPageSetAttributes() and
 * readPageAt().
 */
#include "lumcore/files/Reader.h"

#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/attributes/AttributeDemarshaller.h"
#include "lumcore/base/Exception.h"
#include "lumcore/files/DeviceFormatHandlers.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/TrivialDemarshaller.h"
#include "lumcore/io/InkInputStream.h"
#include "lumcore/model/Page.h"
#include "platform/bytes/ByteOrder.h"

namespace Lumora {

namespace {

AttributeDemarshaller* makeTrivialDemarshaller() {
    return new TrivialDemarshaller();
}

// Filled at library load and read afterwards; kept in registration order.
std::vector<std::pair<std::int32_t, Reader::HandlerFactory>>& registry() {
    // Built on first use, so a handler registered from another file's static initializer finds the
    // list ready, whatever order the initializers run in.
    static std::vector<std::pair<std::int32_t, Reader::HandlerFactory>> handlers;
    return handlers;
}

DeviceFormatAttributeHandler* makeTrivialDeviceHandler() {
    return new TrivialDeviceFormatAttributeHandler();
}

Device20FormatAttributeHandler* makeTrivialDevice20Handler() {
    return new TrivialDevice20FormatAttributeHandler();
}

Reader::DeviceHandlerFactory& deviceHandlerFactory() {
    static Reader::DeviceHandlerFactory factory = &makeTrivialDeviceHandler;
    return factory;
}

Reader::Device20HandlerFactory& device20HandlerFactory() {
    static Reader::Device20HandlerFactory factory = &makeTrivialDevice20Handler;
    return factory;
}

Reader::ScrivoHandlerFactory& scrivoHandlerFactory() {
    // Starts null, unlike the other defaults, so the getter returns null until a factory is set
    // and callers must check for that.
    static Reader::ScrivoHandlerFactory factory = nullptr;
    return factory;
}

Reader::DemarshallerFactory& demarshallerFactory() {
    static Reader::DemarshallerFactory factory = &makeTrivialDemarshaller;
    return factory;
}

}  // namespace

// The member is a PageSet and not a reference, so a listener can copy this object and use it after
// the caller's set is gone.
ReaderProgress::ReaderProgress(int total, int current, const PageSet& pageSet)
    : IOProgress(total, current), pageSet_(pageSet) {}

ReaderProgress::~ReaderProgress() = default;

// Each constructor sets just one of stream_ and inkStream_; findHandler() tests stream_ and
// otherwise relies on inkStream_ being there.
Reader::Reader(std::istream& source, IOListener* listener)
    : stream_(&source), listener_(listener) {}

Reader::Reader(InkInputStream& source, IOListener* listener)
    : inkStream_(&source), listener_(listener) {}

// A second factory for a number is dropped without an error, so replacing a handler takes
// unregisterHandler() first.
void Reader::registerHandler(std::int32_t formatNumber, HandlerFactory factory) {
    for (const auto& entry : registry()) {
        if (entry.first == formatNumber) {
            return;
        }
    }
    registry().emplace_back(formatNumber, factory);
}

void Reader::unregisterHandler(std::int32_t formatNumber) {
    auto& handlers = registry();
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        if (it->first == formatNumber) {
            // Erasing invalidates the iterator, so the loop must end here; registerHandler() keeps
            // numbers unique, so there is no second entry to look for.
            handlers.erase(it);
            return;
        }
    }
}

// Null is accepted: the getter then returns null, and RandomAccessFilePointers falls back to its
// own TrivialDemarshaller.
void Reader::setDefaultAttributeDemarshaller(DemarshallerFactory factory) {
    demarshallerFactory() = factory;
}

AttributeDemarshaller* Reader::getDefaultAttributeDemarshaller() {
    const DemarshallerFactory factory = demarshallerFactory();
    return factory ? factory() : nullptr;
}

void Reader::setDefaultDeviceFormatHandler(DeviceHandlerFactory factory) {
    deviceHandlerFactory() = factory;
}

DeviceFormatAttributeHandler* Reader::getDefaultDeviceFormatHandler() {
    const DeviceHandlerFactory factory = deviceHandlerFactory();
    return factory ? factory() : nullptr;
}

void Reader::setDefaultDevice20FormatHandler(Device20HandlerFactory factory) {
    device20HandlerFactory() = factory;
}

Device20FormatAttributeHandler* Reader::getDefaultDevice20FormatHandler() {
    const Device20HandlerFactory factory = device20HandlerFactory();
    return factory ? factory() : nullptr;
}

void Reader::setDefaultScrivoFormatHandler(ScrivoHandlerFactory factory) {
    scrivoHandlerFactory() = factory;
}

ScrivoFormatAttributeHandler* Reader::getDefaultScrivoFormatHandler() {
    const ScrivoHandlerFactory factory = scrivoHandlerFactory();
    return factory ? factory() : nullptr;
}

FileFormatHandler* Reader::findHandler() {
    unsigned char number[4];
    if (stream_) {
        stream_->read(reinterpret_cast<char*>(number), 4);
        if (stream_->gcount() != 4) {
            throw IOException("end of file");
        }
    } else if (inkStream_->read(reinterpret_cast<char*>(number), 4) != 4) {
        throw IOException("end of file");
    }
    // The bytes 00 00 00 0A give 10. The number is stored before the lookup, so
    // lastReadFormatNumber() can name it even when no handler is registered; after a short read it
    // keeps its former value.
    lastFormatNumber_ = static_cast<std::int32_t>(zoq::platform::getBe32(number));
    HandlerFactory factory = nullptr;
    for (const auto& entry : registry()) {
        if (entry.first == lastFormatNumber_) {
            factory = entry.second;
            break;
        }
    }
    if (!factory) {
        throw FileFormatException("Unhandled format number " + std::to_string(lastFormatNumber_));
    }
    // Held by a unique_ptr so that a throw from setup() frees the handler; on success the caller
    // takes ownership of the raw pointer.
    std::unique_ptr<FileFormatHandler> handler(factory());
    if (stream_) {
        handler->setup(*stream_, *this, listener_);
    } else {
        handler->setup(*inkStream_, *this, listener_);
    }
    return handler.release();
}

PageSet Reader::readPageSet(AttributeDemarshaller* demarshaller) {
    // The listener starts before the handler is looked up, so an unhandled format number still
    // gives it a matching finish().
    if (listener_) {
        listener_->start();
    }
    try {
        std::unique_ptr<FileFormatHandler> handler(findHandler());
        PageSet pageSet = handler->interpretPageSet(demarshaller);
        // The handler goes first, so by the time the listener hears of the end nothing made here
        // is still using the source.
        handler.reset();
        if (listener_) {
            listener_->finish();
        }
        return pageSet;
    } catch (const FileFormatException&) {
        if (listener_) {
            listener_->finish();
        }
        throw;
    }
}

PageSet Reader::readPageSet(AttributeHandler& attributeHandler) {
    // Here the lookup comes before start(), so with an unhandled format number the listener is not
    // called at all by this method.
    std::unique_ptr<FileFormatHandler> handler(findHandler());
    if (listener_) {
        listener_->start();
    }
    try {
        PageSet pageSet = handler->interpretPageSet(attributeHandler);
        handler.reset();
        if (listener_) {
            listener_->finish();
        }
        return pageSet;
    } catch (const FileFormatException&) {
        if (listener_) {
            listener_->finish();
        }
        throw;
    }
}

Page Reader::readPage(AttributeDemarshaller* demarshaller) {
    std::unique_ptr<FileFormatHandler> handler(findHandler());
    return handler->interpretPage(demarshaller);
}

FileFormatHandler* Reader::prepareToReadPageSet(AttributeDemarshaller*) {
    // A handler without random access is destroyed by the throw below. The format number has been
    // consumed by then, so trying again on the same source needs a seek back first.
    std::unique_ptr<FileFormatHandler> handler(findHandler());
    if (!handler->supportsRandomAccess()) {
        throw UnsupportedAccessException("File format does not support random access");
    }
    return handler.release();
}

void Reader::readPageSetAttributes(FileFormatHandler& handler, PageSet& pageSet,
                                   AttributeDemarshaller* demarshaller) {
    handler.readPageSetAttributes(pageSet, demarshaller);
}

// No source is passed along: the handler reads from the one it was set up with, which must still
// be alive, even if this Reader is a different one.
void Reader::readPageAt(FileFormatHandler& handler, Page& page, std::int32_t offset,
                        AttributeDemarshaller* demarshaller) {
    handler.readPageAt(page, offset, demarshaller);
}

}  // namespace Lumora
