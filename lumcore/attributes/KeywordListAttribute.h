#pragma once

#include <cstdint>

#include "lumcore/base/HandleVector.h"
#include "lumcore/model/Attribute.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/Scribble.h"

namespace Lumora {

class KeywordAttribute;
class KeywordListAttribute;
using KeywordListAttributeFactory = AttributeFactoryOf<KeywordListAttribute>;

// A live list of a page's keyword-labelled scribbles. It is built from the
// page at the first request and then follows the page through a listener.
// Nothing of it is stored: a copy, and an attribute read from a file, start
// empty.
//
// While built, the attribute holds its page, so a notice or a deactivate
// never meets a page that is gone; deactivate lets the page go. Destroying
// the attribute detaches its listener from the page.
class KeywordListAttribute : public ScribbleOnlyAttribute<> {
public:
    using ScribbleOnlyAttribute::demarshall;
    using ScribbleOnlyAttribute::marshall;
    static constexpr const char* className = "lumora.util.KeywordListAttribute";
    static KeywordListAttributeFactory factory;

    // One keyword-labelled scribble, with the label it had when the entry
    // was made.
    class Keyword : public TakesHandle {
    public:
        Keyword(const Scribble& scribble, const Handle<KeywordAttribute>& keyword);
        ~Keyword() override;

        Scribble scribble;
        Handle<KeywordAttribute> keyword;
    };

    KeywordListAttribute();
    KeywordListAttribute(const KeywordListAttribute&) = delete;
    KeywordListAttribute& operator=(const KeywordListAttribute&) = delete;
    ~KeywordListAttribute() override;

    // A copy of the list, sharing its entries. While the list is empty the
    // page is taken as the attribute's page and scanned again.
    HandleVector<Keyword> keywords(const Page& page);
    // Stops following the current page.
    void deactivate();

    // The page of an attribute that has not been built, made at library load.
    static const Page& placeholderPage();

    Handle<Attribute> clone() override;
    Handle<Attribute> deepclone() override { return clone(); }
    const char* getAttributeName() const override { return className; }

    std::int32_t version() const override { return 0; }
    Bytes marshall(const Scribble&) override { return Bytes(); }
    Bytes marshallTail() override { return Bytes(); }
    void demarshall(const Bytes&, std::int32_t, Scribble&) override {}
    void interpretTail(const Bytes&, std::int32_t) override {}

private:
    class KeywordListListener;
    friend class KeywordListListener;

    void init();
    bool isOnPlaceholder() const;
    void scribbleAdded(const Scribble& scribble);
    void scribbleDeleted(const Scribble& scribble);
    void scribbleAttributeChanged(const Scribble& scribble);

    Page page_;
    HandleVector<Keyword> keywords_{10};
    Handle<KeywordListListener> listener_;
};

}  // namespace Lumora
