#pragma once

#include <cstdint>
#include <string>

#include "lumcore/attributes/TextAttribute.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"
#include "lumcore/index/ScribbleAttributeIndexValue.h"

namespace Lumora {

class AppointmentAttribute;
using AppointmentAttributeFactory = AttributeFactoryOf<AppointmentAttribute>;
class AppointmentAttributeIndexEntry;
using AppointmentAttributeIndexEntryFactory =
    IndexEntryFactoryOf<AppointmentAttribute, AppointmentAttributeIndexEntry>;

// A label that marks a scribble as an appointment at a date.
class AppointmentAttribute : public ScribbleOnlyAttribute<DatedLabelAttribute> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.AppointmentAttribute";
    static AppointmentAttributeFactory factory;
    static AppointmentAttributeIndexEntryFactory entryFactory;

    // Empty, dated now.
    AppointmentAttribute() = default;
    AppointmentAttribute(const std::string& text, std::int64_t date)
        : ScribbleOnlyAttribute(text, date) {}
    ~AppointmentAttribute() override;

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // Text and date, then the display mode when it is not the default.
    Bytes marshall(const Scribble& scribble) override;
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;

    // Exactly this class; subclasses and other labels are not found.
    static Handle<AppointmentAttribute> getAppointmentAttribute(const Scribble& scribble);
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const std::string& text, std::int64_t date);
    // A date of 0 keeps the label's date.
    static void editAttributeOn(Page& page, const Scribble& scribble, const std::string& text,
                                std::int64_t date);
    // Empty, and the page unchanged, when the scribble has no such label.
    static InkArray<Scribble> removeAttributeFrom(Page& page, const Scribble& scribble);
};

// Keeps the appointment's text and date.
class AppointmentAttributeIndexEntry : public DatedLabelAttributeIndexEntry {
public:
    AppointmentAttributeIndexEntry(std::int32_t entryType, const char* attributeName,
                                   std::int32_t pageNumber, std::int32_t scribbleLocation,
                                   std::int64_t timestamp, const std::string& text)
        : DatedLabelAttributeIndexEntry(entryType, attributeName, pageNumber, scribbleLocation,
                                        timestamp, text) {}

protected:
    ~AppointmentAttributeIndexEntry() override;
};

}  // namespace Lumora
