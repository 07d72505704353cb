/*
 * Holds a notebook's description and colour as an attribute of the whole page set. Its data passes
 * only through the PageSet forms of marshall and demarshall; the scribble, page and tail forms
 * write nothing and ignore what they are given.
 */
#pragma once

#include <string>
#include <utility>

#include "lumcore/model/Attribute.h"
#include "lumcore/model/Color.h"

namespace Lumora {

class NotebookPropertiesAttribute;
using NotebookPropertiesAttributeFactory = AttributeFactoryOf<NotebookPropertiesAttribute>;

// A notebook's description and colour.
class NotebookPropertiesAttribute : public AggregatableAttribute {
public:
    static constexpr const char* className = "lumora.scrivo.NotebookPropertiesAttribute";
    static NotebookPropertiesAttributeFactory factory;

    NotebookPropertiesAttribute() = default;
    explicit NotebookPropertiesAttribute(std::string description)
        : description_(std::move(description)) {}
    NotebookPropertiesAttribute(std::string description, const Color& color)
        : description_(std::move(description)), color_(color) {}
    // Copying is deleted, so a duplicate is made through clone(), which returns it in a handle.
    NotebookPropertiesAttribute(const NotebookPropertiesAttribute&) = delete;
    NotebookPropertiesAttribute& operator=(const NotebookPropertiesAttribute&) = delete;
    ~NotebookPropertiesAttribute() override;

    const std::string& getDescription() const { return description_; }
    void setDescription(const std::string& description) { description_ = description; }
    const Color& getColor() const { return color_; }
    void setColor(const Color& color) { color_ = color; }
    // Blue.
    static const Color& getDefaultColor();

    Handle<Attribute> clone() override;
    // Both fields are held by value, so a plain clone already shares nothing that a deep one would
    // have to separate.
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    // demarshall does not look at the version it is passed, so a changed payload layout needs a
    // new number here and a branch there.
    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshall(const Page&) override { return Bytes(); }
    Bytes marshall(const PageSet& pageSet) override;
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void demarshall(const Bytes&, std::int32_t, Page&) override {}
    void demarshall(const Bytes& payload, std::int32_t version, PageSet& pageSet) override;
    void interpretTail(const Bytes&, std::int32_t) override {}

private:
    std::string description_;
    // Stays blue when the constructor is given no colour, matching getDefaultColor().
    Color color_ = Color::blue;
};

}  // namespace Lumora
