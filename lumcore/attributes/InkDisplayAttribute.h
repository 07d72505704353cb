#pragma once

#include <cstdint>

#include "lumcore/model/Attribute.h"
#include "lumcore/model/BoundingBox.h"
#include "lumcore/model/Color.h"

namespace Lumora {

class InkDisplayAttribute;
using InkDisplayAttributeFactory = AttributeFactoryOf<InkDisplayAttribute>;

// The colour and width (in device points) in which a scribble's ink is
// drawn, with flags saying which of the two were chosen explicitly; a part
// not chosen follows the defaults.
class InkDisplayAttribute : public ScribbleOnlyAttribute<> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.InkDisplayAttribute";
    static constexpr std::int32_t normalInk = 1;
    static constexpr std::int32_t boldInk = 2;
    static constexpr std::uint8_t colorChosen = 2;
    static constexpr std::uint8_t widthChosen = 4;
    static InkDisplayAttributeFactory factory;

    // Default colour and width, nothing chosen.
    InkDisplayAttribute();
    // Both chosen. A width below 1 throws AttributeCreationException.
    InkDisplayAttribute(const Color& color, std::int32_t width);
    InkDisplayAttribute(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                        std::int32_t width);
    ~InkDisplayAttribute() override;

    const Color& getColor() const { return color_; }
    std::uint8_t getRedValue() const { return color_.getRedValue(); }
    std::uint8_t getGreenValue() const { return color_.getGreenValue(); }
    std::uint8_t getBlueValue() const { return color_.getBlueValue(); }
    std::int32_t getWidth() const { return width_; }
    std::uint8_t getFlags() const { return flags_; }

    // True when both colour and width follow the defaults.
    bool getStatus() const { return flags_ == 0; }
    bool isDefaultColor() const { return (flags_ & colorChosen) == 0; }
    bool isDefaultWidth() const { return (flags_ & widthChosen) == 0; }

    void setColor(const Color& color);
    void setColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // A width below 1 throws AttributeCreationException and changes nothing.
    void setWidth(std::int32_t width);
    void setBoldOn() { setWidth(boldInk); }
    void setBoldOff() { setWidth(normalInk); }
    void setToDefault();
    void setToDefaultColor();
    void setToDefaultWidth();

    // Same colour and width; the flags are not compared.
    bool equals(const Handle<InkDisplayAttribute>& other) const;

    // Copies have both parts chosen.
    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override;
    const char* getAttributeName() const override { return className; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble& scribble) override;
    Bytes marshallTail() override { return Bytes(); }
    // Throws AttributeCreationException for a payload shorter than 9 bytes.
    void demarshall(const Bytes& payload, std::int32_t version, Scribble& scribble) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

    static const Color& getDefaultColor();
    static std::int32_t getDefaultWidth() { return normalInk; }
    // The scribble's ink display attribute, or a null handle.
    static Handle<InkDisplayAttribute> getInkDisplayAttribute(const Scribble& scribble);
    // The scribble's bound widened by half its ink width on every side.
    static BoundingBox getWideBound(const Scribble& scribble);

private:
    Color color_;
    std::int32_t width_;
    std::uint8_t flags_ = 0;
};

}  // namespace Lumora
