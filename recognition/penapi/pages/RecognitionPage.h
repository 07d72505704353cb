#pragma once

// The "Recognition" page: the dictionary, common words, and speed against
// accuracy.

#include "recognition/penapi/pages/VornPage.h"

namespace zoq::rec::vorn::pages {

inline constexpr int kRecognitionTemplate = 4000;
inline constexpr int kUseDictionary = 4050;
inline constexpr int kPreferCommonWords = 4051;
inline constexpr int kSpeed = 4052;
inline constexpr int kAccuracy = 4053;

class RecognitionPage : public VornPage {
public:
    explicit RecognitionPage(const platform::ui::PropertyPageRecord& record);

    bool onInitDialog() override;

protected:
    void load(const PageSettings& settings) override;
    void save(PageSettings& settings) override;

private:
    // The common-words box as last loaded or saved: an unchanged box leaves
    // the stored language model as it is.
    bool commonWordsShown_ = false;
};

}  // namespace zoq::rec::vorn::pages
