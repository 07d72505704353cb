#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scrivo/shell/CColumnHandler.h"

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QWidget;

// The six column handlers of the report list: check box, text, combo-box
// text, location text, date and image. Each reaches the rows through its own
// kind of callback (a dynamic downcast of the callback it was given).

// A check box per row, toggled by a click inside the box.
class CCheckColumnHandler : public CColumnHandler {
public:
    class CheckCallback : public virtual CColumnHandler::Callback {
    public:
        virtual bool GetCheck(int item, int column, std::uintptr_t itemData) = 0;
        // Answers whether the value changed.
        virtual bool SetCheck(int item, int column, std::uintptr_t itemData, bool check) = 0;
    };

    CCheckColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);

    void Draw(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
              const zoq::platform::ui::Rect& icon, bool focus) override;
    int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last) override;
    bool OnClick(int item, int x, int y) override;

    // The box in `cell` (a cell's label rectangle).
    zoq::platform::ui::Rect CheckBoxRect(const zoq::platform::ui::Rect& cell) const;

private:
    CheckCallback* checkCallback() const;

    int iconWidth_;
    int iconHeight_;
};

// Text, edited in place with a line edit.
class CTextColumnHandler : public CColumnHandler {
public:
    class TextCallback : public virtual CColumnHandler::Callback {
    public:
        virtual std::string GetText(int item, int column, std::uintptr_t itemData) = 0;
        // Answers whether the value changed.
        virtual bool SetText(int item, int column, std::uintptr_t itemData,
                             std::string_view text) = 0;
    };

    CTextColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);
    ~CTextColumnHandler() override;

    void Draw(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
              const zoq::platform::ui::Rect& icon, bool focus) override;
    int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last) override;
    bool BeginEdit(const zoq::platform::ui::Rect& edit, int item) override;
    bool EndEdit(int item, bool accept) override;
    virtual void DrawText(zoq::platform::ui::DC& dc, int item,
                          const zoq::platform::ui::Rect& label);

    // The running editor (a QLineEdit, or a QComboBox in the combo column); null when none.
    QWidget* Editor() const { return editor_.get(); }

protected:
    TextCallback* textCallback() const;
    std::string RowText(int item) const;
    // Replaces the held editor (the old one is deleted).
    void SetEditor(EditorPtr<QWidget> editor);
    // The running editor's text; false when there is no editor of this column's kind.
    virtual bool EditorText(std::string& text) const;

private:
    EditorPtr<QWidget> editor_;
};

// Text edited with a combo box that offers the row's choices.
class CComboTextColumnHandler : public CTextColumnHandler {
public:
    class ComboTextCallback : public CTextColumnHandler::TextCallback {
    public:
        virtual std::vector<std::string> GetChoices(int item, int column,
                                                    std::uintptr_t itemData) = 0;
    };

    // Lines of a drop-down list at most.
    static constexpr int kMaxDropLines = 7;

    CComboTextColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);

    bool BeginEdit(const zoq::platform::ui::Rect& edit, int item) override;
    bool MoveEdit(int oldItem, const zoq::platform::ui::Rect& edit, int newItem) override;
    bool EndEdit(int item, bool accept) override;

    QComboBox* Combo() const;
    // The height the drop-down list was given (0 without choices).
    int DropHeight() const { return dropHeight_; }

protected:
    bool EditorText(std::string& text) const override;

private:
    int dropHeight_ = 0;
};

// Underlined text that is not edited; a click goes to the callback.
class CLocTextColumnHandler : public CTextColumnHandler {
public:
    class LocTextCallback : public CTextColumnHandler::TextCallback {
    public:
        // Answers true when it handled the click.
        virtual bool OnClick(int item, int x, int y) = 0;
    };

    CLocTextColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);

    void DrawText(zoq::platform::ui::DC& dc, int item,
                  const zoq::platform::ui::Rect& label) override;
    bool OnClick(int item, int x, int y) override;
};

// Dates and times (seconds since 1970; 0 or less: none), edited with a date
// or time picker.
class CDateColumnHandler : public CColumnHandler {
public:
    // The date formats, by their locale information numbers.
    static constexpr int LOCALE_SSHORTDATE = 31;
    static constexpr int LOCALE_SLONGDATE = 32;
    static constexpr int LOCALE_STIMEFORMAT = 4099;

    class DateCallback : public virtual CColumnHandler::Callback {
    public:
        virtual std::int64_t GetDate(int item, int column, std::uintptr_t itemData) = 0;
        // Answers whether the value changed.
        virtual bool SetDate(int item, int column, std::uintptr_t itemData, std::int64_t time) = 0;
    };

    CDateColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);
    ~CDateColumnHandler() override;

    void Draw(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
              const zoq::platform::ui::Rect& icon, bool focus) override;
    int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last) override;
    bool BeginEdit(const zoq::platform::ui::Rect& edit, int item) override;
    bool MoveEdit(int oldItem, const zoq::platform::ui::Rect& edit, int newItem) override;
    bool EndEdit(int item, bool accept) override;
    void SetDateFormat(int format) { dateFormat_ = format; }
    int GetDateFormat() const { return dateFormat_; }

    // The text shown for `time` in the column's format; "" for no date.
    std::string FormatDate(std::int64_t time) const;
    QDateTimeEdit* Editor() const { return editor_.get(); }

    // The range the picker allows: from the first second after 1970 to the
    // end of the year 9999.
    static constexpr std::int64_t kFirstTime = 1;
    static constexpr std::int64_t kLastTime = 253402300799;

private:
    DateCallback* dateCallback() const;

    EditorPtr<QDateTimeEdit> editor_;
    int dateFormat_ = LOCALE_SSHORTDATE;
};

// Pictures drawn, measured and clicked by the callback.
class CImageColumnHandler : public CColumnHandler {
public:
    class ImageCallback : public virtual CColumnHandler::Callback {
    public:
        // Answers whether it drew anything.
        virtual bool Draw(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect, int item,
                          int column, std::uintptr_t itemData) = 0;
        virtual int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last) = 0;
        // Base: true (repaint the cell).
        virtual bool OnClick(int item, int column, std::uintptr_t itemData,
                             const zoq::platform::ui::Rect& cell, QPoint point);
        virtual bool OnDblClick(int item, int column, std::uintptr_t itemData,
                                const zoq::platform::ui::Rect& cell, QPoint point);
        virtual void OnFocusCell(int item);
        virtual void OnKillFocusCell(int item);
    };

    CImageColumnHandler(zoq::platform::ui::ListCtrl* list, int column, Callback* callback);

    void Draw(zoq::platform::ui::DC& dc, int item, const zoq::platform::ui::Rect& label,
              const zoq::platform::ui::Rect& icon, bool focus) override;
    int GetBestWidth(zoq::platform::ui::DC& dc, int first, int last) override;
    bool OnClick(int item, int x, int y) override;
    bool OnDblClick(int item, int x, int y) override;
    bool OnFocusCell(int item) override;
    bool OnKillFocusCell(int item) override;

private:
    ImageCallback* imageCallback() const;
};
