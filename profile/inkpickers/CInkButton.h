#pragma once

#include <QColor>
#include <QImage>
#include <cstdint>
#include <string>

#include "platform/ui/controls/OwnerDrawButton.h"

namespace zoq::platform::ui {
class DataExchange;
class Menu;
}  // namespace zoq::platform::ui

// Ink colours are Windows colour values: red in the low byte, then green, blue.
QColor inkColorToQColor(unsigned long color);
unsigned long inkColorFromQColor(const QColor& color);

// A button showing a colour bar under a drop-down arrow. The bar's height is
// the button's value (the ink width for the width picker).
class CInkButton : public zoq::platform::ui::OwnerDrawButton {
public:
    explicit CInkButton(QWidget* parent = nullptr);

    unsigned long GetColor() const { return color_; }
    void SetColor(unsigned long color);
    int GetBarHeight() const { return barHeight_; }

    void drawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                  unsigned state) override;

protected:
    // The swatch inside the button's rectangle.
    static zoq::platform::ui::Rect swatchRect(const zoq::platform::ui::Rect& rect);
    void setBarHeight(int height);
    void resizeEvent(QResizeEvent* event) override;

private:
    unsigned long color_ = 0;
    int barHeight_ = 1;
    bool heightSet_ = false;
};

// The width picker: the bar's thickness is the ink width (1 to 16), and a
// click drops a menu of the widths 1 to 15 drawn as curves.
class CInkWidthButton : public CInkButton {
public:
    static constexpr unsigned firstWidthCommand = 3900;  // width 1
    static constexpr unsigned lastWidthCommand = 3915;   // width 16
    static constexpr int menuWidths = 15;

    // The owner-drawn width menu: one item per width, the current one marked.
    class CInkWidthMenu {
    public:
        CInkWidthMenu();
        ~CInkWidthMenu();
        CInkWidthMenu(const CInkWidthMenu&) = delete;
        CInkWidthMenu& operator=(const CInkWidthMenu&) = delete;

        void SetCurrentItem(unsigned id) { current_ = id; }
        void SetItemSize(int width, int height) {
            itemWidth_ = width;
            itemHeight_ = height;
        }
        // A text item (shown wrapped and centred) with its id.
        void SetText(std::string text, unsigned id) {
            text_ = std::move(text);
            textId_ = id;
        }
        void AppendWidthItem(unsigned id, std::uintptr_t width);
        zoq::platform::ui::Menu& menu() { return *menu_; }

        QSize MeasureItem(unsigned id) const;
        void DrawItem(zoq::platform::ui::DC& dc, const zoq::platform::ui::Rect& rect,
                      unsigned state, unsigned id, std::uintptr_t data) const;
        // An item as the menu draws it (tests).
        QImage RenderItem(unsigned id, std::uintptr_t data, bool selected) const;

    private:
        std::unique_ptr<zoq::platform::ui::Menu> menu_;
        unsigned current_ = 0;
        int itemWidth_ = 80;
        int itemHeight_ = 24;
        std::string text_;
        unsigned textId_ = static_cast<unsigned>(-1);
    };

    explicit CInkWidthButton(QWidget* parent = nullptr);

    int GetInkWidth() const { return GetBarHeight(); }
    void SetInkWidth(int width);
    // The click: the width menu below the button.
    void ShowWidthMenu();

protected:
    // The width of a command; the base handles 3900 to 3915.
    virtual void OnWidthCommand(unsigned id);
};

// Moves the width between a width button and a variable.
void DDX_InkWidth(zoq::platform::ui::DataExchange& dx, CInkWidthButton* button, int& width);

// A control a template holds as a placeholder, replaced by a `Button` of the
// same id, place and size (the template loader only makes Qt's own widgets).
template <class Button>
Button* subclassInkControl(QWidget* root, int id);

#include "profile/inkpickers/CInkButton.inl"
