#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "calendar/quiren/QRFormula.h"
#include "calendar/quiren/QRTypes.h"

// A button in a rich text: a label and the formula it runs when clicked.
struct QRButton {
    QRString label;
    QRString formula;
};

// Object types of the rich-text walk: the first button, then each next one.
inline constexpr int kQRObjectFirstButton = 29;
inline constexpr int kQRObjectNextButton = 28;

// The detailed description of a calendar entry: text runs and buttons in
// order. Insertions go at the start or the end.
class QRCPP_EXPORT QRRichText {
public:
    struct Item {
        bool button = false;
        std::string text;     // the run's text, or the button's label
        std::string formula;  // the button's formula
        friend bool operator==(const Item&, const Item&) = default;
    };

    void InsertTextAtStart(const QRString& text);
    void AppendText(const QRString& text);
    // A button whose formula must be a valid QRFormula (else that status).
    QRStatus InsertButtonAtStart(const QRString& label, const QRFormula& formula);

    // The button walk: kQRObjectFirstButton starts at the first button,
    // kQRObjectNextButton goes on from the last one found; kQRItemNotFound
    // when there is none.
    QRStatus GetObject(int objectType, QRButton* out);

    // The text with each button as "[label]".
    std::string PlainText() const;
    const std::vector<Item>& Items() const { return items_; }
    void SetItems(std::vector<Item> items);

private:
    std::vector<Item> items_;
    std::size_t walk_ = 0;  // the item after the last button found
};
