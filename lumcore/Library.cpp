// The one place where the library registers its shared tables when it is
// loaded and frees them when it is unloaded. C++ leaves the order of static
// initialisers across translation units open, and readers depend on the order
// of registration, so every registration is a step here, in this order:
//   1. the attribute factories,
//   2. the index entry factories,
//   3. the form field factories,
//   4. the pad file reader as a format handler,
//   5. the "Veda" reader and its default label handler,
//   6. the default attribute demarshaller,
// and the process-wide constants and empty objects before them. Unloading
// runs the steps' releases in reverse.
#include "lumcore/Library.h"

#include "lumcore/attributes/AppointmentAttribute.h"
#include "lumcore/attributes/AttributesAggregator.h"
#include "lumcore/attributes/BookmarkAttribute.h"
#include "lumcore/attributes/EmailAttribute.h"
#include "lumcore/attributes/HighlightAttribute.h"
#include "lumcore/attributes/InkDisplayAttribute.h"
#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/attributes/KeywordListAttribute.h"
#include "lumcore/attributes/LocationAttribute.h"
#include "lumcore/attributes/NotebookPropertiesAttribute.h"
#include "lumcore/attributes/PhoneMsgAttribute.h"
#include "lumcore/attributes/ScrivelloNotebookAttribute.h"
#include "lumcore/attributes/TextNoteAttribute.h"
#include "lumcore/attributes/ToDoAttribute.h"
#include "lumcore/files/DeviceFormatHandlers.h"
#include "lumcore/files/FileFormatHandler.h"
#include "lumcore/files/Reader.h"
#include "lumcore/files/ReaderV10.h"
#include "lumcore/files/ScrivoFormatAttributeHandler.h"
#include "lumcore/files/ScrivoFormatReader.h"
#include "lumcore/index/ScribbleAttributeIndexAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"
#include "lumcore/model/Scribble.h"
#include "lumcore/model/Stroke.h"
#include "lumcore/pad/IndexedDeviceFileReader.h"

namespace Lumora::Library {
namespace {

bool loaded = false;

// By class key, in the order readers have always seen them.
void registerAttributeFactories() {
    AttributesAggregator::registerAttribute(AppointmentAttribute::factory);
    AttributesAggregator::registerAttribute(BookmarkAttribute::factory);
    AttributesAggregator::registerAttribute(EmailAttribute::factory);
    AttributesAggregator::registerAttribute(HighlightAttribute::factory);
    AttributesAggregator::registerAttribute(InkDisplayAttribute::factory);
    AttributesAggregator::registerAttribute(ScrivelloNotebookAttribute::factory);
    AttributesAggregator::registerAttribute(KeywordAttribute::factory);
    AttributesAggregator::registerAttribute(KeywordListAttribute::factory);
    AttributesAggregator::registerAttribute(LocationAttribute::factory);
    AttributesAggregator::registerAttribute(NotebookPropertiesAttribute::factory);
    AttributesAggregator::registerAttribute(PhoneMsgAttribute::factory);
    AttributesAggregator::registerAttribute(ScribbleAttributeIndexAttribute::factory);
    AttributesAggregator::registerAttribute(TextNoteAttribute::factory);
    AttributesAggregator::registerAttribute(ToDoAttribute::factory);
}

void registerIndexEntryFactories() {
    ScribbleAttributeIndexValue::registerIndexEntry(KeywordAttribute::entryFactory);
    ScribbleAttributeIndexValue::registerIndexEntry(AppointmentAttribute::entryFactory);
    ScribbleAttributeIndexValue::registerIndexEntry(ToDoAttribute::entryFactory);
    ScribbleAttributeIndexValue::registerIndexEntry(EmailAttribute::entryFactory);
    ScribbleAttributeIndexValue::registerIndexEntry(PhoneMsgAttribute::entryFactory);
}

// Ink file versions; the device formats, pad files and the "Veda" format
// enter their numbers beside these.
void registerFileFormatHandlers() {
    Reader::registerHandler(0, []() -> FileFormatHandler* { return new ReaderV0(); });
    Reader::registerHandler(2, []() -> FileFormatHandler* { return new ReaderV2(); });
    Reader::registerHandler(3, []() -> FileFormatHandler* { return new ReaderV3(); });
    Reader::registerHandler(8, []() -> FileFormatHandler* { return new ReaderV8(); });
    Reader::registerHandler(10, []() -> FileFormatHandler* { return new ReaderV10(false); });
    Reader::registerHandler(11, []() -> FileFormatHandler* { return new ReaderV10(true); });
}

void unregisterFileFormatHandlers() {
    for (const std::int32_t number : {0, 2, 3, 8, 10, 11}) {
        Reader::unregisterHandler(number);
    }
}

void registerPadFileReader() {
    Reader::registerHandler(IndexedDeviceFileReader::formatNumber,
                            &IndexedDeviceFileReader::createReader);
}

// The "Veda" documents, read with a handler that drops their labels unless
// the caller brings its own.
void registerScrivoReader() {
    Reader::registerHandler(ScrivoFormatReader::formatNumber, &ReaderScrivo::create);
    Reader::setDefaultScrivoFormatHandler(&TrivialScrivoFormatAttributeHandler::create);
}

void unregisterScrivoReader() {
    Reader::setDefaultScrivoFormatHandler(nullptr);
    Reader::unregisterHandler(ScrivoFormatReader::formatNumber);
}

void load() {
    // Made here, before a program can start threads; their constants
    // (colours, page sizes, transform factors) are compile-time values.
    Stroke::nullStroke();
    Scribble::nullScribble();
    KeywordListAttribute::placeholderPage();
    ScribbleAttributeIndexValue::makeRegistry();
    registerAttributeFactories();
    registerIndexEntryFactories();
    registerFileFormatHandlers();
    registerPadFileReader();
    registerScrivoReader();
    Reader::setDefaultAttributeDemarshaller(&AttributesAggregator::createDemarshaller);
    loaded = true;
}

void unload() {
    loaded = false;
    unregisterScrivoReader();
    Reader::unregisterHandler(IndexedDeviceFileReader::formatNumber);
    unregisterFileFormatHandlers();
    ScribbleAttributeIndexValue::releaseRegistry();
    AttributesAggregator::releaseRegistry();
}

struct Lifetime {
    Lifetime() { load(); }
    ~Lifetime() { unload(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};

const Lifetime lifetime;

}  // namespace

bool isLoaded() {
    return loaded;
}

}  // namespace Lumora::Library
