#pragma once

// The "Handwriting" page: the handwriting style and the word spaces.

#include "recognition/penapi/pages/VornPage.h"

namespace zoq::rec::vorn::pages {

inline constexpr int kHandwritingTemplate = 5000;
inline constexpr int kPrint = 5051;
inline constexpr int kScript = 5052;
inline constexpr int kUpperCase = 5053;
inline constexpr int kChangeSpaces = 5054;
inline constexpr int kHorizontalValue = 4022;
inline constexpr int kVerticalValue = 4023;
inline constexpr int kFirstStyleIcon = 5200;

class HandwritingPage : public VornPage {
public:
    explicit HandwritingPage(const platform::ui::PropertyPageRecord& record);

    bool onInitDialog() override;
    // Opens the word spaces dialog on the values shown; OK shows its values.
    void onChangeSpaces();

protected:
    void load(const PageSettings& settings) override;
    void save(PageSettings& settings) override;

private:
    void layOutStyleIcons();
    void showSpacing(int valueId, int textId, unsigned value);
};

}  // namespace zoq::rec::vorn::pages
