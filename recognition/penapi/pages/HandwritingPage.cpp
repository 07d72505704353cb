#include "recognition/penapi/pages/HandwritingPage.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <optional>
#include <string>

#include "platform/ui/framework/CommonDialogs.h"
#include "recognition/penapi/PageSettings.h"
#include "recognition/penapi/pages/PageResources.h"
#include "recognition/penapi/pages/WordSpacesDialog.h"
#include "recognition/penapi/pages/WordSpacing.h"

namespace zoq::rec::vorn::pages {

namespace ui = platform::ui;

namespace {

bool isOn(const std::optional<std::string>& value) {
    return value && *value != "0";
}

constexpr int kIconRows = 3;
constexpr int kIconsPerRow = 5;

}  // namespace

HandwritingPage::HandwritingPage(const ui::PropertyPageRecord& record)
    : VornPage(kHandwritingTemplate, record) {}

bool HandwritingPage::onInitDialog() {
    const bool initialised = VornPage::onInitDialog();
    layOutStyleIcons();
    for (int id : {kPrint, kScript, kUpperCase}) {
        onNotify(id, ui::Notify::Clicked, [this] { setModified(); });
    }
    onNotify(kChangeSpaces, ui::Notify::Clicked, [this] { onChangeSpaces(); });
    return initialised;
}

void HandwritingPage::layOutStyleIcons() {
    // The template places the first icon of each row; the others follow it
    // side by side, each as wide as the first.
    for (int row = 0; row < kIconRows; ++row) {
        const QWidget* first = control(kFirstStyleIcon + row * kIconsPerRow);
        if (first == nullptr) {
            continue;
        }
        for (int i = 1; i < kIconsPerRow; ++i) {
            if (QWidget* icon = control(kFirstStyleIcon + row * kIconsPerRow + i)) {
                icon->setGeometry(first->x() + i * first->width(), first->y(), first->width(),
                                  icon->height());
            }
        }
    }
}

void HandwritingPage::load(const PageSettings& settings) {
    int style = kScript;
    if (isOn(settings.find("UpperCaseOnly"))) {
        style = kUpperCase;
    } else if (isOn(settings.find("MustBreakAtStroke"))) {
        style = kPrint;
    }
    for (int id : {kPrint, kScript, kUpperCase}) {
        setChecked(id, id == style);
    }
    showSpacing(kHorizontalValue, kHorizontalText,
                parseSpacing(QString::fromStdString(settings.find("XWordGap").value_or(""))));
    showSpacing(kVerticalValue, kVerticalText,
                parseSpacing(QString::fromStdString(settings.find("YWordGap").value_or(""))));
}

void HandwritingPage::showSpacing(int valueId, int textId, unsigned value) {
    if (auto* field = control<QLineEdit>(valueId)) {
        field->setText(QString::number(value));
    }
    if (auto* text = control<QLabel>(textId)) {
        text->setText(spacingText(resources(), value));
    }
}

void HandwritingPage::save(PageSettings& settings) {
    const auto checked = [this](int id) {
        const auto* button = control<QAbstractButton>(id);
        return button != nullptr && button->isChecked();
    };
    store(settings, "MustBreakAtStroke", checked(kPrint) ? "1" : "0");
    store(settings, "UpperCaseOnly", checked(kUpperCase) ? "1" : "0");
    const std::string standard = std::to_string(kDefaultSpacing);
    for (const auto& [name, id] :
         {std::pair{"XWordGap", kHorizontalValue}, std::pair{"YWordGap", kVerticalValue}}) {
        const auto* field = control<QLineEdit>(id);
        const unsigned value = parseSpacing(field != nullptr ? field->text() : QString());
        store(settings, name, std::to_string(value), standard);
    }
}

void HandwritingPage::onChangeSpaces() {
    const auto value = [this](int id) {
        const auto* field = control<QLineEdit>(id);
        return parseSpacing(field != nullptr ? field->text() : QString());
    };
    const QString root = resources() != nullptr ? templateRoot(*resources()) : QString(":");
    WordSpacesDialog dialog(WordSpaces{value(kHorizontalValue), value(kVerticalValue)}, root, this);
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    showSpacing(kHorizontalValue, kHorizontalText, dialog.spaces().horizontal);
    showSpacing(kVerticalValue, kVerticalText, dialog.spaces().vertical);
    setModified();
}

}  // namespace zoq::rec::vorn::pages
