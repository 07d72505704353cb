#pragma once

#include <cstdint>
#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Handle.h"

namespace Lumora {

class Attribute;
class Page;
class PageSet;
class Scribble;
class ScribbleAttributeIndexValue;

// One label of one scribble in a page set's label index. The page number and
// scribble location are the sort keys of the index; the page, scribble and
// label themselves are found again through the value holding the entry.
class ScribbleAttributeIndexEntry : public TakesHandle {
public:
    const char* getAttributeName() const { return attributeName_; }
    std::int32_t getPageNumber() const { return pageNumber_; }
    std::int64_t getTimestamp() const { return timestamp_; }
    const std::string& getText() const { return text_; }

    // These throw ScribbleAttributeIndexException "invalid PageSet" while the
    // entry belongs to no attached value; the value may correct or drop the
    // entry when its page set changed under it.
    std::int32_t getScribbleNumber();
    Page getPage();
    Scribble getScribble();
    Handle<Attribute> getAttribute();
    std::string getLocationName() const;
    std::string getNotebookName() const { return getLocationName(); }

    // The payload stored after the common fields.
    virtual Bytes marshallEntry(const PageSet& pageSet) = 0;
    // Copies the entry class's own fields from the label.
    virtual void initializeEntry(const Handle<Attribute>& attribute, const PageSet& pageSet) = 0;
    virtual void demarshallEntry(const Bytes& payload, const PageSet& pageSet) = 0;
    // Same type, page, location, timestamp and class key; the text is not
    // compared.
    virtual bool isSameAs(const Handle<ScribbleAttributeIndexEntry>& other);

protected:
    ScribbleAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                                std::int32_t pageNumber, std::int32_t scribbleLocation,
                                std::int64_t timestamp, const std::string& text);
    ~ScribbleAttributeIndexEntry() override;

    // For the entry classes, which copy the label's text.
    void setText(const std::string& text) { text_ = text; }

private:
    friend class ScribbleAttributeIndexValue;

    std::int32_t getEntryType() const { return entryType_; }
    std::int32_t getScribbleLocation() const { return scribbleLocation_; }
    void setPageNumber(std::int32_t pageNumber) { pageNumber_ = pageNumber; }
    void setScribbleLocation(std::int32_t location) { scribbleLocation_ = location; }
    void setIndex(const Handle<ScribbleAttributeIndexValue>& index);
    const Handle<ScribbleAttributeIndexValue>& attachedIndex() const;

    Handle<ScribbleAttributeIndexValue> index_;
    std::int32_t entryType_;
    const char* attributeName_;
    std::int32_t pageNumber_;
    std::int32_t scribbleLocation_;
    std::int64_t timestamp_;
    std::string text_;
};

// The entry of a plain label: its text only.
class LabelAttributeIndexEntry : public ScribbleAttributeIndexEntry {
public:
    LabelAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                             std::int32_t pageNumber, std::int32_t scribbleLocation,
                             std::int64_t timestamp, const std::string& text)
        : ScribbleAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                      timestamp, text) {}

    Bytes marshallEntry(const PageSet& pageSet) override;
    void initializeEntry(const Handle<Attribute>& attribute, const PageSet& pageSet) override;
    void demarshallEntry(const Bytes& payload, const PageSet& pageSet) override;

protected:
    ~LabelAttributeIndexEntry() override;
};

// The entry of a dated label; its payload is the date as an 8-byte
// millisecond count.
class DatedLabelAttributeIndexEntry : public LabelAttributeIndexEntry {
public:
    DatedLabelAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                                  std::int32_t pageNumber, std::int32_t scribbleLocation,
                                  std::int64_t timestamp, const std::string& text)
        : LabelAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                   timestamp, text) {}

    std::int64_t getDate() const { return date_; }

    Bytes marshallEntry(const PageSet& pageSet) override;
    void initializeEntry(const Handle<Attribute>& attribute, const PageSet& pageSet) override;
    // A payload too short for a date leaves the date as it is.
    void demarshallEntry(const Bytes& payload, const PageSet& pageSet) override;

protected:
    ~DatedLabelAttributeIndexEntry() override;

private:
    std::int64_t date_ = 0;
};

}  // namespace Lumora
