#pragma once

#include <QImage>
#include <QSize>
#include <string>

#include "lumcore/model/Page.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/gdi/Print.h"

class CTNDrawer;

// The modal dialogs of the page views: replacing a page (with thumbnails of
// both), confirming a replacement in words, going to a page, printing with
// one extra option, choosing an ink colour or width, and typing an
// annotation. Each takes its inputs in the constructor or setters and ends
// with the id of the button pressed.

// Image 0 of bitmap 305 (32-pixel pictures, green mask) on the button face:
// the picture of both replace dialogs; null when the bitmap is missing.
QImage ReplacePicture();

// Asks whether an incoming page replaces a page of the notebook, showing both.
class CReplacePageDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 302;
    static constexpr int kPicture = 1097;
    static constexpr int kFirstCaption = 1081;
    static constexpr int kSecondCaption = 1080;
    static constexpr int kQuestion = 1075;
    static constexpr int kFirstText = 1089;
    static constexpr int kSecondText = 1090;
    static constexpr int kFirstFrame = 1079;
    static constexpr int kSecondFrame = 1077;
    static constexpr int kReplaceAll = 1082;
    static constexpr int kAddAll = 1083;
    static constexpr int kSkip = 1086;

    CReplacePageDlg(const std::string& firstSet, int firstIndex, const Lumora::Page& first,
                    const std::string& secondSet, int secondIndex, const Lumora::Page& second,
                    bool allowNo, QWidget* parent = nullptr);
    ~CReplacePageDlg() override;

    // The two free texts (controls 1089 and 1090).
    void SetTexts(std::string first, std::string second);
    const std::string& GetFirstCaption() const { return firstCaption_; }
    const std::string& GetQuestion() const { return question_; }

    // A page's thumbnail size in a side × side square: its longer side is
    // `side` and it keeps the page's proportions.
    static QSize ThumbnailSize(int side, const Lumora::Page& page);

    bool onInitDialog() override;

private:
    void ShowThumbnail(int frameId, Lumora::Page& page);

    Lumora::Page first_;
    Lumora::Page second_;
    std::string firstCaption_;
    std::string secondCaption_;
    std::string question_;
    std::string firstText_;
    std::string secondText_;
    bool allowNo_;
    std::unique_ptr<CTNDrawer> drawer_;
};

// Confirms a replacement that loses labels.
class CConfirmReplaceDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 303;
    static constexpr int kPicture = 1098;
    static constexpr int kMessage = 1093;
    static constexpr int kSkip = 1086;

    explicit CConfirmReplaceDlg(QWidget* parent = nullptr);
    void SetMessage(std::string message) { message_ = std::move(message); }

    bool onInitDialog() override;

private:
    std::string message_;
};

// Goes to a page by its number.
class CGoToPageDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 288;
    static constexpr int kPageCombo = 1057;

    CGoToPageDlg(int pageCount, int pageIndex, QWidget* parent = nullptr);
    // On IDOK, the chosen page (0-based).
    int GetPageIndex() const { return pageIndex_; }

    // The number that leads `text` (after blanks, with an optional sign);
    // 0 when it starts with no digit.
    static int LeadingNumber(const std::string& text);

    bool onInitDialog() override;
    void onOK() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    int pageCount_;
    int pageIndex_;
    std::string pageText_;
};

// The print dialog with check box 1103 ("fit to the paper"), on by default.
class CQVPrintDialog : public zoq::platform::ui::PrintDialog {
public:
    static constexpr int kOptionsTemplate = 309;
    static constexpr int kFitCheck = 1103;

    CQVPrintDialog(bool setupOnly, unsigned flags, QWidget* parent = nullptr);
    bool IsFitToPage() const { return fit_ != 0; }
    void SetFitToPage(bool fit) { fit_ = fit ? 1 : 0; }

    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    int fit_ = 1;
};

// Chooses an ink colour (a Windows colour value).
class CInkColorDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 291;
    static constexpr int kColorButton = 3163;

    explicit CInkColorDlg(unsigned long color, QWidget* parent = nullptr);
    unsigned long GetColor() const { return color_; }

    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    unsigned long color_;
};

// Chooses an ink width.
class CInkWidthDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 290;
    static constexpr int kWidthButton = 3162;

    explicit CInkWidthDlg(int width, QWidget* parent = nullptr);
    int GetWidth() const { return width_; }

    bool onInitDialog() override;
    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    int width_;
};

// Types an annotation of at most 4096 characters.
class CAnnotateInkDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 282;
    static constexpr int kEdit = 1025;
    static constexpr int kMaxLength = 4096;

    explicit CAnnotateInkDlg(QWidget* parent = nullptr);
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    void doDataExchange(zoq::platform::ui::DataExchange& dx) override;

private:
    std::string text_;
};
