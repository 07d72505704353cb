#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/framework/Dialog.h"

// Edits a dated label (to-do, phone message): text, priority 1 to 3, done,
// and an optional due date (0 for none).
class CEditLabelDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int templateId = 1006;
    enum : int {
        IDC_TEXT = 14,
        IDC_PRIORITY_1 = 1006,
        IDC_PRIORITY_2 = 1007,
        IDC_PRIORITY_3 = 1008,
        IDC_DONE = 1005,
        IDC_HAS_DUE_DATE = 1016,
        IDC_DUE_DATE = 1009,
    };
    // The largest time the date control takes.
    static constexpr std::int64_t latestDate = 2147483647;

    CEditLabelDlg(std::string title, std::string text, int priority, bool done,
                  std::int64_t dueDate, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    int priority() const { return priority_; }
    bool isDone() const { return done_ != 0; }
    std::int64_t dueDate() const { return dueDate_; }

    bool onInitDialog() override;
    void onOK() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    void enableDate();

    std::string title_;
    std::string text_;
    int priority_;
    int done_;
    int hasDueDate_;
    std::int64_t dueDate_;
};
