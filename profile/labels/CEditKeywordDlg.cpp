/*
 * Runs the keyword dialog, keeping text_ and verified_ in step with the controls. The choices fill
 * the combo box, and from then on a change to the text reads the controls, marks the keyword
 * verified and writes the result back. The exchanging_ flag keeps those writes from counting as
 * the user's.
 */
#include "profile/labels/CEditKeywordDlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/ui/framework/DataExchange.h"
#include "profile/labels/CQVLabelsApp.h"

using zoq::platform::ui::DataExchange;
using zoq::platform::ui::Notify;

namespace {
constexpr int maxTextLength = 1024;
}

CEditKeywordDlg::CEditKeywordDlg(const std::vector<std::string>* choices, QWidget* parent)
    : Dialog(templateId, parent) {
    setTemplateRoot(QString::fromLatin1(CQVLabelsApp::resourceRoot));
    // The list is copied, so the caller's vector need not outlive this call.
    if (choices != nullptr) {
        choices_ = *choices;
    }
}

void CEditKeywordDlg::setText(const std::string& text) {
    text_ = choices_.empty() ? text : choices_.front();
}

bool CEditKeywordDlg::onInitDialog() {
    if (auto* combo = control<QComboBox>(IDC_TEXT)) {
        exchanging_ = true;
        for (const std::string& choice : choices_) {
            combo->addItem(QString::fromStdString(choice));
        }
        if (!choices_.empty()) {
            combo->setCurrentIndex(0);
        }
        // Only an editable combo box has a line edit.
        if (QLineEdit* edit = combo->lineEdit()) {
            edit->setMaxLength(maxTextLength);
        }
        exchanging_ = false;
    }
    onNotify(IDC_TEXT, Notify::SelChange, [this] { onTouched(); });
    onNotify(IDC_TEXT, Notify::Changed, [this] { onTouched(); });
    return Dialog::onInitDialog();
}

void CEditKeywordDlg::doDataExchange(DataExchange& dx) {
    dx.text(IDC_TEXT, text_);
    dx.maxChars(IDC_TEXT, text_, maxTextLength);
    dx.check(IDC_VERIFIED, verified_);
}

void CEditKeywordDlg::onTouched() {
    if (exchanging_) {
        return;
    }
    exchanging_ = true;
    // The order matters: reading the controls after setting verified_ would overwrite it with the
    // check box's old state. If the read fails, nothing is marked or written back.
    if (updateData(true)) {
        verified_ = 1;
        updateData(false);
    }
    exchanging_ = false;
}
