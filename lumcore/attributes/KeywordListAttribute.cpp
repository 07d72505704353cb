/*
 * Scans a page for keyword scribbles and then adds or removes entries as the page's notices
 * arrive, each passed on by the listener to one of the three scribble methods. page_ is the
 * placeholder until the list is built and again after deactivate, which is how the code knows
 * whether there is a page to take the listener off. An empty keywords_ is what makes keywords
 * scan.
 */
#include "lumcore/attributes/KeywordListAttribute.h"

#include "lumcore/attributes/KeywordAttribute.h"
#include "lumcore/base/Listener.h"
#include "lumcore/model/PageSize.h"

namespace Lumora {

// Refers back to its attribute without holding it; the attribute clears the
// reference when it goes, so a page that still holds the listener (it may
// have been registered on earlier pages too) reaches nothing.
class KeywordListAttribute::KeywordListListener : public PageListener {
public:
    // A handle to the owner would form a cycle, since the owner holds this listener by handle, and
    // neither would be released.
    explicit KeywordListListener(KeywordListAttribute* owner) : owner_(owner) {}

    void detach() { owner_ = nullptr; }

    void updateAttributeChanged(const Page&) override {}
    void updateScribbleAdded(const Page&, const Scribble& scribble) override {
        if (owner_) {
            owner_->scribbleAdded(scribble);
        }
    }
    void updateScribbleDeleted(const Page&, const Scribble& scribble, std::int32_t) override {
        if (owner_) {
            owner_->scribbleDeleted(scribble);
        }
    }
    void updatePageSizeChanged(const Page&, const PageSize&) override {}
    void updateScribbleAttributeChanged(const Page&, const Scribble& scribble) override {
        if (owner_) {
            owner_->scribbleAttributeChanged(scribble);
        }
    }

private:
    ~KeywordListListener() override = default;

    KeywordListAttribute* owner_;
};

constinit KeywordListAttributeFactory KeywordListAttribute::factory;

KeywordListAttribute::Keyword::Keyword(const Scribble& scribble,
                                       const Handle<KeywordAttribute>& keyword)
    : scribble(scribble), keyword(keyword) {}

KeywordListAttribute::Keyword::~Keyword() = default;

KeywordListAttribute::KeywordListAttribute()
    : page_(placeholderPage()), listener_(makeHandle<KeywordListListener>(this)) {}

KeywordListAttribute::~KeywordListAttribute() {
    listener_->detach();
    // An attribute that was never built, or has been deactivated, has no current page to leave.
    if (!isOnPlaceholder()) {
        page_.removeListener(listener_);
    }
}

// One shared page, made at the first call. isOnPlaceholder compares against it, so page_ must
// start from and return to this same page.
const Page& KeywordListAttribute::placeholderPage() {
    static const Page placeholder(PageSize::_letterSize, 0);
    return placeholder;
}

bool KeywordListAttribute::isOnPlaceholder() const {
    return page_ == placeholderPage();
}

HandleVector<KeywordListAttribute::Keyword> KeywordListAttribute::keywords(const Page& page) {
    if (keywords_.size() == 0) {
        // init works on page_, so the page has to be set first. Once the list has entries, the
        // page passed in is not looked at.
        page_ = page;
        init();
    }
    return keywords_;
}

void KeywordListAttribute::init() {
    // Entries take the page's scribble order here; those added later by a notice go to the end.
    for (std::int32_t i = 0; i < page_.scribbleCount(); ++i) {
        const Scribble scribble = page_.scribbleAt(i);
        if (Handle<KeywordAttribute> keyword = KeywordAttribute::getKeywordAttribute(scribble)) {
            keywords_.add(makeHandle<Keyword>(scribble, keyword));
        }
    }
    page_.addListener(listener_);
}

void KeywordListAttribute::deactivate() {
    if (isOnPlaceholder()) {
        return;
    }
    // Has to come before the assignment, or the listener would be taken off the placeholder and
    // stay on the old page. The entries already in keywords_ are kept.
    page_.removeListener(listener_);
    page_ = placeholderPage();
}

void KeywordListAttribute::scribbleAdded(const Scribble& scribble) {
    if (Handle<KeywordAttribute> keyword = KeywordAttribute::getKeywordAttribute(scribble)) {
        keywords_.add(makeHandle<Keyword>(scribble, keyword));
    }
}

void KeywordListAttribute::scribbleDeleted(const Scribble& scribble) {
    const Handle<KeywordAttribute> keyword = KeywordAttribute::getKeywordAttribute(scribble);
    if (!keyword) {
        return;
    }
    for (std::int32_t i = 0; i < keywords_.size(); ++i) {
        if (keywords_.at(i)->keyword == keyword) {
            keywords_.removeAt(i);
            // Leaving at once matters: the later entries have moved down one index, and going on
            // would skip one.
            return;
        }
    }
}

void KeywordListAttribute::scribbleAttributeChanged(const Scribble& scribble) {
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < keywords_.size(); ++i) {
        if (keywords_.at(i)->scribble == scribble) {
            found = i;
            break;
        }
    }
    const Handle<KeywordAttribute> keyword = KeywordAttribute::getKeywordAttribute(scribble);
    // A label without an entry adds one, and an entry without a label is removed; with both or
    // neither the list stays as it is. found is -1 for a scribble not listed, so index 0 counts as
    // found.
    if (keyword && found < 0) {
        keywords_.add(makeHandle<Keyword>(scribble, keyword));
    } else if (!keyword && found >= 0) {
        keywords_.removeAt(found);
    }
}

Handle<Attribute> KeywordListAttribute::clone() {
    return makeHandle<KeywordListAttribute>();
}

}  // namespace Lumora
