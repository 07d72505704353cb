#pragma once

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/Window.h"

class QAbstractButton;
class QTabWidget;

// A tabbed sheet of pages with OK, Cancel, Apply and Help. Each page is a
// dialog from its own template, created when it is first shown; a page that
// calls setModified() enables Apply, and Apply (or OK) hands every created page
// to its onApply() in order. The caller owns the pages and the sheet; the
// pages may go before or after the sheet.
namespace zoq::platform::ui {

class PropertySheet;

class PropertyPage : public Dialog {
    ZOQ_UI_DECLARE_CLASS(PropertyPage)

public:
    explicit PropertyPage(int templateId);
    ~PropertyPage() override;

    // The sheet the page was added to, or null.
    PropertySheet* sheet() const { return sheet_; }
    bool isCreated() const { return created_; }

    // Marks the page changed (or not) and updates the sheet's Apply button.
    void setModified(bool modified = true);
    bool isModified() const { return modified_; }

    // Apply or OK: true lets the sheet go on.
    virtual bool onApply() { return true; }
    // The page has just been shown (also right after its creation).
    virtual void onShowPage() {}
    // The page is about to be left (another page, or OK): false keeps it.
    virtual bool onKillActive() { return true; }
    // A host tells the page which user it works for from now on.
    virtual void onUserName(std::string_view /*user*/) {}
    // The sheet's Help button while the page is active.
    virtual void onHelp() {}

private:
    friend class PropertySheet;
    PropertySheet* sheet_ = nullptr;
    bool created_ = false;
    bool modified_ = false;
};

// The sheet's buttons, for scripts and tests.
enum class SheetButton { OK, Cancel, Apply, Help };

class PropertySheet : public QDialog, public Window {
    ZOQ_UI_DECLARE_CLASS(PropertySheet)

public:
    explicit PropertySheet(std::string_view caption, QWidget* parent = nullptr, int startPage = 0);
    ~PropertySheet() override;

    QWidget* widget() override { return this; }
    using Window::create;  // not QWidget::create

    void addPage(PropertyPage* page);
    int getPageCount() const { return int(pages_.size()); }
    PropertyPage* getPage(int index) const;
    int getActiveIndex() const;
    PropertyPage* getActivePage() const { return getPage(getActiveIndex()); }
    // Shows the page, creating it first when needed.
    bool setActivePage(int index);
    void setStartPage(int index) { startPage_ = index; }

    // Builds the window and shows the start page without running a loop
    // (doModal does this itself). False when no page could be created.
    bool createSheet();
    // Runs the sheet; answers IDOK or IDCANCEL.
    int doModal();

    // What Apply does: every created page's onApply in order, stopping at
    // the first that answers false; then Apply is disabled when no page is
    // modified any more.
    bool applyNow();
    void pressButton(SheetButton button);
    QAbstractButton* button(SheetButton button) const;

    // After the sheet's window is built and its start page created.
    virtual bool onInitDialog() { return true; }
    // The page changed its modified state.
    void pageModified();

protected:
    void reject() override;

private:
    friend class PropertyPage;
    bool createPage(int index);
    void showPage(int index);
    void endSheet(int code);
    bool leaveActivePage();

    std::string caption_;
    int startPage_;
    std::vector<PropertyPage*> pages_;
    std::vector<QWidget*> holders_;
    QTabWidget* tabs_ = nullptr;
    QAbstractButton* ok_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* apply_ = nullptr;
    QAbstractButton* help_ = nullptr;
    bool built_ = false;
    bool switching_ = false;
    int shownIndex_ = -1;
    int result_ = 0;
};

}  // namespace zoq::platform::ui
