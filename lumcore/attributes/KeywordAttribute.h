/*
 * Ties a keyword label to its index entry: the entry takes text and verified flag from a label,
 * and the factory turns an entry back into a label. The label and the entry have separate payload
 * formats, so a change to one does not carry over to the other. A label made from text alone
 * starts unverified, while one read from a payload without the flag counts as verified.
 */
#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/IndexedAggregatableAttributeFactory.h"
#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

// Declared ahead because the alias below and the static members of KeywordAttribute name these
// types before they are defined.
class KeywordAttributeFactory;
class KeywordAttribute;
class KeywordAttributeIndexEntry;
using KeywordAttributeIndexEntryFactory =
    IndexEntryFactoryOf<KeywordAttribute, KeywordAttributeIndexEntry>;

// A word a scribble is filed under. It is verified once the user has
// confirmed the recognised text.
class KeywordAttribute : public ScribbleOnlyAttribute<LabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    // The name under which a scribble's attribute set is searched and which the factory reports;
    // lookup and removal depend on both using this one constant.
    static constexpr const char* className = "lumora.util.KeywordAttribute";
    // The type is still incomplete here, which a static member's declaration allows; its
    // definition has to stand where KeywordAttributeFactory is complete.
    static KeywordAttributeFactory factory;
    static KeywordAttributeIndexEntryFactory entryFactory;

    KeywordAttribute() = default;
    explicit KeywordAttribute(const std::string& text) : ScribbleOnlyAttribute(text) {}
    KeywordAttribute(const std::string& text, bool verified)
        : ScribbleOnlyAttribute(text), verified_(verified) {}
    ~KeywordAttribute() override;

    bool isVerified() const { return verified_; }
    void setVerified(bool verified) { verified_ = verified; }

    Handle<Attribute> clone() override;
    // Text and flag are plain values, so a deeper copy has nothing more to separate.
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // Text, display mode (always) and verified flag.
    Bytes marshall(const Scribble& scribble) override;
    // Payloads from before the verified flag read as verified.
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;

    static Handle<KeywordAttribute> getKeywordAttribute(const Scribble& scribble);
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const std::string& text);
    // The edited keyword is no longer verified.
    static void editAttributeOn(Page& page, const Scribble& scribble, const std::string& text);
    // Returns an empty array, and leaves the page alone, when the scribble has no keyword.
    static InkArray<Scribble> removeAttributeFrom(Page& page, const Scribble& scribble);

private:
    bool verified_ = false;
};

class KeywordAttributeFactory : public IndexedAggregatableAttributeFactory {
public:
    // constexpr so that the static factory can be defined as constinit.
    constexpr KeywordAttributeFactory() = default;
    const char* getAttributeName() const override { return KeywordAttribute::className; }
    Handle<AggregatableAttribute> createAttribute() override;
    Handle<AggregatableAttribute> createAttributeFromEntry(
        const Handle<ScribbleAttributeIndexEntry>& entry) override;
};

// Keeps the keyword's text and verified flag; its payload is the flag, and
// an empty payload reads as verified.
class KeywordAttributeIndexEntry : public LabelAttributeIndexEntry {
public:
    // The text is handed in here because demarshallEntry reads only the flag. The flag is false
    // until initializeEntry or demarshallEntry sets it.
    KeywordAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                               std::int32_t pageNumber, std::int32_t scribbleLocation,
                               std::int64_t timestamp, const std::string& text)
        : LabelAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                   timestamp, text) {}

    bool isVerified() const { return verified_; }

    Bytes marshallEntry(const PageSet& pageSet) override;
    void initializeEntry(const Handle<Attribute>& attribute, const PageSet& pageSet) override;
    void demarshallEntry(const Bytes& payload, const PageSet& pageSet) override;

protected:
    // Protected, so outside code can neither delete an entry nor make one as a local variable;
    // entries are held through handles.
    ~KeywordAttributeIndexEntry() override;

private:
    bool verified_ = false;
};

}  // namespace Lumora
