#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "lumcore/base/InkArray.h"
#include "lumcore/model/Attribute.h"

namespace Lumora {

class InkInputStream;
class InkOutputStream;

// Base of every attribute that carries a text. Its payload, for any holder,
// is the text as a UTF string. Concrete classes give the class key, the
// factory and the clones.
class TextAttribute : public AggregatableAttribute {
public:
    ~TextAttribute() override;

    const std::string& getText() const { return text_; }
    void setText(const std::string& text) { text_ = text; }
    bool hasText() const { return !text_.empty(); }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble& scribble) override;
    Bytes marshall(const Page& page) override;
    Bytes marshall(const PageSet& pageSet) override;
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;
    void demarshall(const Bytes& payload, std::int32_t version, Page& page) override;
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

protected:
    TextAttribute() = default;
    explicit TextAttribute(std::string text) : text_(std::move(text)) {}
    TextAttribute(const TextAttribute&) = default;
    TextAttribute& operator=(const TextAttribute&) = default;

    // Writing never fails: a text that cannot be encoded is left out.
    void marshallText(InkOutputStream& out) const;
    // Throws AttributeCreationException for a payload without a whole length.
    void demarshallText(InkInputStream& in);
    // The payload of marshallText alone.
    Bytes textPayload() const;
    void readTextPayload(const Bytes& payload);

    // The page's new scribble grouping the given ones, carrying the attribute.
    static Scribble addAttributeTo(Page& page, const InkArray<Scribble>& scribbles,
                                   const Handle<Attribute>& attribute);
    // Replaces the scribble's attribute of the new one's class, if it has
    // one and lies on the page, and tells the page.
    static void editAttributeOn(Page& page, const Scribble& scribble,
                                const Handle<Attribute>& attribute);
    // Ungroups the scribble on the page and drops its attributes of the class.
    static InkArray<Scribble> removeAttributeFrom(Page& page, Scribble scribble,
                                                  const char* className);

private:
    std::string text_;
};

// A text used as a label, shown either as its ink or as its text. The display
// mode is not part of the payload; a class that keeps it writes it itself.
class LabelAttribute : public TextAttribute {
public:
    enum DisplayMode : std::int8_t { defaultMode = 0, scribbleMode = 1, textMode = 2 };

    ~LabelAttribute() override;

    DisplayMode getDisplayMode() const { return displayMode_; }
    void setDisplayMode(DisplayMode mode) { displayMode_ = mode; }
    void setDefaultDisplayMode() { displayMode_ = defaultMode; }
    void setScribbleDisplayMode() { displayMode_ = scribbleMode; }
    void setTextDisplayMode() { displayMode_ = textMode; }
    bool isShowingDefault() const { return displayMode_ == defaultMode; }
    bool isShowingScribble() const { return displayMode_ == scribbleMode; }
    bool isShowingText() const { return displayMode_ == textMode; }

protected:
    LabelAttribute() = default;
    explicit LabelAttribute(std::string text) : TextAttribute(std::move(text)) {}
    LabelAttribute(const LabelAttribute&) = default;
    LabelAttribute& operator=(const LabelAttribute&) = default;

private:
    DisplayMode displayMode_ = defaultMode;
};

// A label with a date (seconds since 1970). Its own payload stays the plain
// text; subclasses that keep the date use the dated-text helpers.
class DatedLabelAttribute : public LabelAttribute {
public:
    ~DatedLabelAttribute() override;

    std::int64_t getDate() const { return date_; }
    void setDate(std::int64_t date) { date_ = date; }

protected:
    // Dated now.
    DatedLabelAttribute();
    explicit DatedLabelAttribute(const std::string& text);
    explicit DatedLabelAttribute(std::int64_t date) : date_(date) {}
    DatedLabelAttribute(const std::string& text, std::int64_t date)
        : LabelAttribute(text), date_(date) {}
    DatedLabelAttribute(const DatedLabelAttribute&) = default;
    DatedLabelAttribute& operator=(const DatedLabelAttribute&) = default;

    // The text, then the date as an 8-byte millisecond count.
    void marshallDatedText(InkOutputStream& out) const;
    void demarshallDatedText(InkInputStream& in);
    Bytes datedTextPayload() const;
    void readDatedTextPayload(const Bytes& payload);

private:
    std::int64_t date_;
};

// A text with a date, outside the label family; its payload, for any holder,
// is the text then the date.
class DatedTextAttribute : public TextAttribute {
public:
    ~DatedTextAttribute() override;

    std::int64_t getDate() const { return date_; }
    void setDate(std::int64_t date) { date_ = date; }

    Bytes marshall(const Scribble& scribble) override;
    Bytes marshall(const Page& page) override;
    Bytes marshall(const PageSet& pageSet) override;
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;
    void demarshall(const Bytes& payload, std::int32_t version, Page& page) override;
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;

protected:
    DatedTextAttribute();
    explicit DatedTextAttribute(const std::string& text);
    explicit DatedTextAttribute(std::int64_t date) : date_(date) {}
    DatedTextAttribute(const std::string& text, std::int64_t date)
        : TextAttribute(text), date_(date) {}
    DatedTextAttribute(const DatedTextAttribute&) = default;
    DatedTextAttribute& operator=(const DatedTextAttribute&) = default;

    void marshallDatedText(InkOutputStream& out) const;
    void demarshallDatedText(InkInputStream& in);
    Bytes datedTextPayload() const;
    void readDatedTextPayload(const Bytes& payload);

private:
    std::int64_t date_;
};

}  // namespace Lumora
