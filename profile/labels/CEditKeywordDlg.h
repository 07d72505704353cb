#pragma once

#include <string>
#include <vector>

#include "platform/ui/framework/Dialog.h"

// Edits a keyword: its text, offered from a list of choices, and whether it
// is verified. A keyword the user touches counts as verified.
class CEditKeywordDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int templateId = 1005;
    enum : int { IDC_TEXT = 1012, IDC_VERIFIED = 1001 };

    explicit CEditKeywordDlg(const std::vector<std::string>* choices, QWidget* parent = nullptr);

    // The text starts as the first choice when there are choices.
    void setText(const std::string& text);
    void setVerified(bool verified) { verified_ = verified ? 1 : 0; }
    const std::string& text() const { return text_; }
    bool verified() const { return verified_ != 0; }

    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    void onTouched();

    std::vector<std::string> choices_;
    std::string text_;
    int verified_ = 0;
    bool exchanging_ = false;
};
