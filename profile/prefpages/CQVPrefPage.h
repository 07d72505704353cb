#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ui/framework/Dialog.h"
#include "profile/ScrivoPrefs.h"

class CInkColorButton;
class CInkWidthButton;

// A preference page: a modeless dialog inside the preferences dialog that
// copies values from the preference store and back. It changes only the
// in-memory store; the preferences dialog writes it to the registry.
class CQVPrefPage : public zoq::platform::ui::Dialog {
public:
    CQVPrefPage(int templateId, const char* helpTopic, QWidget* parent = nullptr);

    virtual void LoadFromPrefs() {}
    virtual void StoreToPrefs() {}
    // Stores when `save`, else loads; answers 1.
    virtual long OnUpdatePrefData(bool save);
    // Opens the page's help topic.
    void OnCommandHelp();
    const char* helpTopic() const { return helpTopic_; }

    bool onInitDialog() override;

protected:
    // A spin control `spinId` that steps the number in edit `editId`.
    void attachSpin(int editId, int spinId, int min, int max);
    CInkWidthButton* widthButton(int id);
    CInkColorButton* colorButton(int id);
    void setEnabled(int id, bool enabled);

private:
    const char* helpTopic_;
};

// Undo levels, the auto-save interval in minutes, and the thumbnail cache.
class CAppPrefPage : public CQVPrefPage {
public:
    static constexpr int templateId = 3019;
    enum : int {
        IDC_ERASE_CACHE = 1002,
        IDC_UNDO_LEVELS = 3175,
        IDC_UNDO_SPIN = 3178,
        IDC_MINUTES = 3177,
        IDC_MINUTES_SPIN = 3176,
    };

    explicit CAppPrefPage(QWidget* parent = nullptr);
    void LoadFromPrefs() override;
    void StoreToPrefs() override;
    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    int undoLevels_ = 0;
    int minutes_ = 0;
};

// The default ink colour and width, and anti-aliasing.
class CNotebookPrefPage : public CQVPrefPage {
public:
    static constexpr int templateId = 3016;
    enum : int { IDC_WIDTH = 3162, IDC_COLOR = 3163, IDC_ANTI_ALIASING = 5254 };

    explicit CNotebookPrefPage(QWidget* parent = nullptr);
    void LoadFromPrefs() override;
    void StoreToPrefs() override;
    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    unsigned long color_ = 0;
    int width_ = 1;
    int antiAliasing_ = 0;
};

// Per label type: ink colour and width, and whether its text is recognised.
class CLabelPrefPage : public CQVPrefPage {
public:
    static constexpr int templateId = 3015;
    enum : int {
        IDC_TYPES = 1000,
        IDC_RECOGNIZE = 1001,
        IDC_ALTERNATIVES = 3186,
        IDC_ALTERNATIVES_SPIN = 3187,
        IDC_WIDTH = 3162,
        IDC_COLOR = 3163,
    };

    explicit CLabelPrefPage(QWidget* parent = nullptr);
    void LoadFromPrefs() override;
    void StoreToPrefs() override;
    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    using LabelType = CScrivoPrefs::CLabelsPrefs::LabelType;

    void showType(int index);
    void keepType(int index);
    void onSelectionChanged();
    void onRecognizeClicked();

    std::vector<LabelType> types_;  // the store's order
    int selected_ = 0;
    int alternatives_ = 5;
    unsigned long color_ = 0;
    int width_ = 1;
    int recognize_ = 0;
};
