/*
 * Reads device uploads of formats 0, 2 and 3 into page sets by handing them to the device readers.
 * setup() must come first, as it binds the handler to a stream; interpretPageSet() then runs the
 * read with a device attribute handler, taken from the caller's AttributeHandler or, for formats 0
 * and 2, from the defaults in Reader. Without setup() it throws FileFormatException.
 * interpretPage() throws the same in each of the three, since an upload is read as a whole page
 * set.
 */
#include "lumcore/files/DeviceFormatHandlers.h"

#include <istream>

#include "lumcore/base/Exception.h"
#include "lumcore/device/Device20EventReader.h"
#include "lumcore/device/Device20FormatReader.h"
#include "lumcore/device/Device30ReaderHandler.h"
#include "lumcore/device/DeviceFormatReader.h"
#include "lumcore/files/Reader.h"
#include "lumcore/io/InkInputStream.h"

namespace Lumora {

namespace {

// The device readers read the upload from its first byte, the format number
// included, which the reader has already taken.
constexpr char kFormat0[4] = {0, 0, 0, 0};
constexpr char kFormat2[4] = {0, 0, 0, 2};
constexpr char kFormat3[4] = {0, 0, 0, 3};

}  // namespace

TrivialDeviceFormatAttributeHandler::~TrivialDeviceFormatAttributeHandler() = default;
TrivialDevice20FormatAttributeHandler::~TrivialDevice20FormatAttributeHandler() = default;

// Constructor and destructor stand here because the header only forward-declares
// DeviceFormatReader, and deleting it through the unique_ptr needs the full type.
ReaderV0::ReaderV0() = default;
ReaderV0::~ReaderV0() = default;

// A second setup() drops the former reader and starts on the new stream.
void ReaderV0::setup(std::istream& stream, Reader&, IOListener* listener) {
    reader_ = std::make_unique<DeviceFormatReader>(stream, kFormat0, 4, listener);
}

PageSet ReaderV0::interpretPageSet(AttributeDemarshaller*) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderV0");
    }
    // The default handler is owned by this call, so it is deleted on return, also when the read
    // throws.
    std::unique_ptr<DeviceFormatAttributeHandler> handler(Reader::getDefaultDeviceFormatHandler());
    return reader_->readPageSet(handler.get());
}

PageSet ReaderV0::interpretPageSet(AttributeHandler& handler) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderV0");
    }
    // Unlike the default handler above, this one is only passed on and not deleted here.
    return reader_->readPageSet(handler.getDeviceFormatHandler());
}

Page ReaderV0::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("ReaderV0 only handles PageSet, not Page");
}

ReaderV2::ReaderV2() = default;
ReaderV2::~ReaderV2() = default;

void ReaderV2::setup(std::istream& stream, Reader&, IOListener* listener) {
    reader_ = std::make_unique<Device20FormatReader>(stream, kFormat2, 4, listener);
}

PageSet ReaderV2::interpretPageSet(AttributeDemarshaller*) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderV2");
    }
    std::unique_ptr<Device20FormatAttributeHandler> handler(
        Reader::getDefaultDevice20FormatHandler());
    return reader_->readPageSet(handler.get());
}

PageSet ReaderV2::interpretPageSet(AttributeHandler& handler) {
    if (!reader_) {
        throw FileFormatException("setup() not called on ReaderV2");
    }
    return reader_->readPageSet(handler.getDevice20FormatHandler());
}

Page ReaderV2::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("ReaderV2 only handles PageSet, not Page");
}

ReaderV3::~ReaderV3() = default;

// Only the address is kept, so the stream must still exist when interpretPageSet() runs; nothing
// is read before then.
void ReaderV3::setup(std::istream& stream, Reader&, IOListener*) {
    stream_ = &stream;
}

PageSet ReaderV3::read(Device20FormatAttributeHandler* handler) {
    if (!stream_) {
        throw FileFormatException("setup() not called on ReaderV3");
    }
    // Clears what an earlier read may have left in the handler; null is allowed and has nothing to
    // reset.
    if (handler) {
        handler->reset();
    }
    // The builder receives the events and puts the pages together, so its page set is taken only
    // after read() has returned.
    Device30ReaderHandler builder(handler);
    InkInputStream input(*stream_, kFormat3, 4);
    Device20EventReader(&builder, true).read(input);
    return builder.getPageSet();
}

// No default handler is fetched here, unlike formats 0 and 2: the builder is given null.
PageSet ReaderV3::interpretPageSet(AttributeDemarshaller*) {
    return read(nullptr);
}

PageSet ReaderV3::interpretPageSet(AttributeHandler& handler) {
    return read(handler.getDevice20FormatHandler());
}

Page ReaderV3::interpretPage(AttributeDemarshaller*) {
    throw FileFormatException("ReaderV3 only handles PageSet, not Page");
}

}  // namespace Lumora
