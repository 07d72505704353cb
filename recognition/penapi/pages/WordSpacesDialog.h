#pragma once

// "Handwriting - Word spaces": two sliders for the horizontal and vertical
// space between words, with sample words that move as the sliders do.

#include <optional>

#include "platform/ui/framework/Dialog.h"

namespace zoq::rec::vorn::pages {

inline constexpr int kWordSpacesTemplate = 15000;
inline constexpr int kHorizontalSlider = 15030;
inline constexpr int kVerticalSlider = 15031;
inline constexpr int kHorizontalText = 4020;
inline constexpr int kVerticalText = 4021;
inline constexpr int kFirstSample = 15010;

struct WordSpaces {
    unsigned horizontal;
    unsigned vertical;
};

class WordSpacesDialog : public platform::ui::Dialog {
public:
    // Without values the dialog ends as soon as it starts.
    WordSpacesDialog(std::optional<WordSpaces> spaces, const QString& root,
                     QWidget* parent = nullptr);

    bool onInitDialog() override;
    void onOK() override;
    // The values after OK.
    WordSpaces spaces() const { return spaces_.value_or(WordSpaces{0, 0}); }

private:
    void showSpaces();

    std::optional<WordSpaces> spaces_;
};

}  // namespace zoq::rec::vorn::pages
