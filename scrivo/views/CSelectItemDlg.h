#pragma once

#include <string>
#include <vector>

#include "platform/ui/framework/Dialog.h"

class QListWidget;

// A small list that drops down under a control of the search bar and lets
// the user pick one text, or several in "multiple" mode. The caller sets the
// prompt, the texts offered and the anchor, runs the dialog, and after IDOK
// reads the chosen texts.
class CSelectItemDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 272;
    static constexpr int kPrompt = 1037;
    static constexpr int kMultipleList = 2000;
    static constexpr int kSingleList = 2001;
    static constexpr int kMaxPrompt = 1024;
    static constexpr const char* kMultiple = "multiple";

    explicit CSelectItemDlg(QWidget* parent = nullptr);
    ~CSelectItemDlg() override;

    void SetMode(const std::string& mode) { mode_ = mode; }
    bool isMultiple() const { return mode_ == kMultiple; }
    void setPrompt(const std::string& prompt) { text_ = prompt; }
    void setAnchor(QWidget* anchor) { anchor_ = anchor; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    const std::vector<std::string>& selected() const { return selected_; }

    // Null until the dialog is initialised, and again after OK.
    QListWidget* listBox() const { return listBox_; }

    bool onInitDialog() override;
    void onOK() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    void placeUnderAnchor();
    void createList();

    std::string text_;
    QListWidget* listBox_ = nullptr;  // owned by the dialog
    QWidget* anchor_ = nullptr;
    std::vector<std::string> items_;
    std::vector<std::string> selected_;
    std::string mode_;
};
