/*
 * Keeps a list of text runs and buttons and walks its buttons with a stored index. Text added next
 * to an existing run joins it, while text next to a button starts a new run.
 */
#include "calendar/quiren/QRRichText.h"

void QRRichText::InsertTextAtStart(const QRString& text) {
    if (!items_.empty() && !items_.front().button) {
        items_.front().text.insert(0, text.str());
        return;
    }
    items_.insert(items_.begin(), Item{false, text.str(), {}});
}

void QRRichText::AppendText(const QRString& text) {
    if (!items_.empty() && !items_.back().button) {
        items_.back().text += text.str();
        return;
    }
    items_.push_back(Item{false, text.str(), {}});
}

QRStatus QRRichText::InsertButtonAtStart(const QRString& label, const QRFormula& formula) {
    // A set formula has already passed SetFormula, which stores no text it refuses, so no second
    // parse is needed.
    if (!formula.IsSet()) {
        return kQRFormulaSyntax;
    }
    items_.insert(items_.begin(), Item{true, label.str(), formula.Text()});
    return kQRSuccess;
}

QRStatus QRRichText::GetObject(int objectType, QRButton* out) {
    if (objectType == kQRObjectFirstButton) {
        walk_ = 0;
    } else if (objectType != kQRObjectNextButton) {
        return kQRBadArgument;
    }
    for (; walk_ < items_.size(); ++walk_) {
        if (items_[walk_].button) {
            *out = {items_[walk_].text, items_[walk_].formula};
            // Steps past the found button so the next call moves on. With text, button, text,
            // button the walk returns items 1 and 3, then kQRItemNotFound.
            ++walk_;
            return kQRSuccess;
        }
    }
    return kQRItemNotFound;
}

std::string QRRichText::PlainText() const {
    std::string text;
    for (const Item& item : items_) {
        text += item.button ? "[" + item.text + "]" : item.text;
    }
    return text;
}

void QRRichText::SetItems(std::vector<Item> items) {
    items_ = std::move(items);
    // The old index belongs to the replaced list.
    walk_ = 0;
}
