#include "recognition/penapi/pages/RecognitionPage.h"

#include <QAbstractButton>
#include <optional>
#include <string>

#include "recognition/penapi/Defaults.h"
#include "recognition/penapi/PageSettings.h"

namespace zoq::rec::vorn::pages {

namespace ui = platform::ui;

namespace {

// Present and not "0".
bool isOn(const std::optional<std::string>& value) {
    return value && *value != "0";
}

}  // namespace

RecognitionPage::RecognitionPage(const ui::PropertyPageRecord& record)
    : VornPage(kRecognitionTemplate, record) {}

bool RecognitionPage::onInitDialog() {
    if (auto* box = control<QAbstractButton>(kPreferCommonWords)) {
        commonWordsShown_ = box->isChecked();
    }
    for (int id : {kUseDictionary, kPreferCommonWords, kSpeed, kAccuracy}) {
        onNotify(id, ui::Notify::Clicked, [this] { setModified(); });
    }
    return VornPage::onInitDialog();
}

void RecognitionPage::load(const PageSettings& settings) {
    // The character n-grams are stored the other way round: "0" uses the
    // dictionary alone.
    setChecked(kUseDictionary, !isOn(settings.find("UseCharNgram")));
    commonWordsShown_ = isOn(settings.find("WordGram"));
    setChecked(kPreferCommonWords, commonWordsShown_);
    const bool accuracy = isOn(settings.find("MatchType"));
    setChecked(kSpeed, !accuracy);
    setChecked(kAccuracy, accuracy);
}

void RecognitionPage::save(PageSettings& settings) {
    const auto checked = [this](int id) {
        const auto* button = control<QAbstractButton>(id);
        return button != nullptr && button->isChecked();
    };
    store(settings, "UseCharNgram", checked(kUseDictionary) ? "0" : "1");
    // "WordGram" names a language model ("4" the class model) as well as
    // switching it: only a change of the box writes it.
    const bool common = checked(kPreferCommonWords);
    if (common != commonWordsShown_) {
        store(settings, "WordGram", common ? defaultInstanceValue("WordGram").value_or("1") : "0");
        commonWordsShown_ = common;
    }
    store(settings, "MatchType", checked(kAccuracy) ? "1" : "0");
}

}  // namespace zoq::rec::vorn::pages
