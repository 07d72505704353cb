#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/base/InkArray.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

class EmailAttribute;
using EmailAttributeFactory = AttributeFactoryOf<EmailAttribute>;
class EmailAttributeIndexEntry;
using EmailAttributeIndexEntryFactory =
    IndexEntryFactoryOf<EmailAttribute, EmailAttributeIndexEntry>;

// A label that makes a scribble an e-mail: its text is the body.
class EmailAttribute : public ScribbleOnlyAttribute<LabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.EmailAttribute";
    static constexpr const char* defaultSubject = "No Subject";
    static EmailAttributeFactory factory;
    static EmailAttributeIndexEntryFactory entryFactory;

    // No recipients, empty text, the default subject.
    EmailAttribute() : subject_(defaultSubject) {}
    EmailAttribute(const std::string& recipient, const std::string& subject,
                   const std::string& text);
    EmailAttribute(const InkArray<std::string>& recipients, const std::string& subject,
                   const std::string& text)
        : ScribbleOnlyAttribute(text), recipients_(recipients), subject_(subject) {}
    ~EmailAttribute() override;

    const InkArray<std::string>& getRecipients() const { return recipients_; }
    const std::string& getSubject() const { return subject_; }

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // Text, subject, recipient count and recipients, then the display mode
    // when it is not the default.
    Bytes marshall(const Scribble& scribble) override;
    // Recipients are read one by one as far as the payload holds them; one
    // cut off throws IOException. A stored subject, even empty, is kept.
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;

    static Handle<EmailAttribute> getEmailAttribute(const Scribble& scribble);
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const InkArray<std::string>& recipients,
                                   const std::string& subject, const std::string& text);
    static void editAttributeOn(Page& page, const Scribble& scribble,
                                const InkArray<std::string>& recipients, const std::string& subject,
                                const std::string& text);
    static InkArray<Scribble> removeAttributeFrom(Page& page, const Scribble& scribble);

private:
    InkArray<std::string> recipients_;
    std::string subject_;
};

// Keeps the e-mail's text only; its payload is empty.
class EmailAttributeIndexEntry : public LabelAttributeIndexEntry {
public:
    EmailAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                             std::int32_t pageNumber, std::int32_t scribbleLocation,
                             std::int64_t timestamp, const std::string& text)
        : LabelAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                   timestamp, text) {}

protected:
    ~EmailAttributeIndexEntry() override;
};

}  // namespace Lumora
