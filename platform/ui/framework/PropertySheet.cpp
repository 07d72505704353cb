#include "platform/ui/framework/PropertySheet.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(PropertyPage, Dialog)
ZOQ_UI_IMPLEMENT_CLASS(PropertySheet, Window)

PropertyPage::PropertyPage(int templateId) : Dialog(templateId) {}

PropertyPage::~PropertyPage() {
    if (sheet_ != nullptr) {
        for (PropertyPage*& page : sheet_->pages_) {
            if (page == this) {
                page = nullptr;
            }
        }
    }
}

void PropertyPage::setModified(bool modified) {
    modified_ = modified;
    if (sheet_ != nullptr) {
        sheet_->pageModified();
    }
}

PropertySheet::PropertySheet(std::string_view caption, QWidget* parent, int startPage)
    : QDialog(parent), caption_(caption), startPage_(startPage) {
    setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
}

PropertySheet::~PropertySheet() {
    // The pages belong to the caller: take them out before Qt deletes the
    // children of this window.
    for (PropertyPage* page : pages_) {
        if (page != nullptr) {
            page->sheet_ = nullptr;
            page->setParent(nullptr);
        }
    }
}

void PropertySheet::addPage(PropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
}

PropertyPage* PropertySheet::getPage(int index) const {
    if (index < 0 || index >= getPageCount()) {
        return nullptr;
    }
    return pages_[std::size_t(index)];
}

int PropertySheet::getActiveIndex() const {
    return tabs_ != nullptr ? tabs_->currentIndex() : -1;
}

bool PropertySheet::createSheet() {
    if (built_) {
        return true;
    }
    auto* layout = new QVBoxLayout(this);  // owned by the sheet
    tabs_ = new QTabWidget(this);
    tabs_->setUsesScrollButtons(false);  // every page's tab in sight
    layout->addWidget(tabs_);
    for (PropertyPage* page : pages_) {
        auto* holder = new QWidget(tabs_);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(6, 6, 6, 6);
        QString title;
        if (page != nullptr && page->loadTemplate()) {
            title = page->windowTitle();
            page->setParent(holder);  // laid out when it is created
            page->hide();
        }
        holders_.push_back(holder);
        tabs_->addTab(holder, title);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             QDialogButtonBox::Apply | QDialogButtonBox::Help,
                                         this);
    layout->addWidget(buttons);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    help_ = buttons->button(QDialogButtonBox::Help);
    apply_->setEnabled(false);
    connect(ok_, &QAbstractButton::clicked, this, [this] { pressButton(SheetButton::OK); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { pressButton(SheetButton::Cancel); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { pressButton(SheetButton::Apply); });
    connect(help_, &QAbstractButton::clicked, this, [this] { pressButton(SheetButton::Help); });
    // F1 asks the active page for its help, as the Help button does.
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);  // owned by the sheet
    connect(helpKey, &QShortcut::activated, this, [this] { pressButton(SheetButton::Help); });
    built_ = true;

    const int start = startPage_ >= 0 && startPage_ < getPageCount() ? startPage_ : 0;
    switching_ = true;
    tabs_->setCurrentIndex(start);
    switching_ = false;
    shownIndex_ = start;
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (switching_) {
            return;
        }
        // The tab has already moved: a page that refuses to be left gets it back.
        const int left = shownIndex_;
        if (!leaveActivePage()) {
            switching_ = true;
            tabs_->setCurrentIndex(left);
            switching_ = false;
            return;
        }
        shownIndex_ = index;
        showPage(index);
    });
    if (!createPage(start)) {
        return false;
    }
    bool initialised = false;
    runGuarded("property sheet initialisation", [&] { initialised = onInitDialog(); });
    runGuarded("property page shown", [&] {
        if (PropertyPage* page = getPage(start)) {
            page->onShowPage();
        }
    });
    return initialised;
}

bool PropertySheet::createPage(int index) {
    PropertyPage* page = getPage(index);
    if (page == nullptr) {
        return false;
    }
    if (!page->created_) {
        QWidget* holder = holders_[std::size_t(index)];
        if (!page->createModeless(holder)) {
            return false;
        }
        holder->layout()->addWidget(page);
        page->created_ = true;
    }
    page->show();
    return true;
}

void PropertySheet::showPage(int index) {
    if (createPage(index)) {
        runGuarded("property page shown", [&] { getPage(index)->onShowPage(); });
    }
}

bool PropertySheet::setActivePage(int index) {
    if (getPage(index) == nullptr) {
        return false;
    }
    if (!built_) {
        startPage_ = index;
        return true;
    }
    if (tabs_->currentIndex() == index) {
        return createPage(index);
    }
    tabs_->setCurrentIndex(index);  // shows it through currentChanged
    return true;
}

int PropertySheet::doModal() {
    if (!createSheet()) {
        return IDCANCEL;
    }
    result_ = IDCANCEL;
    QDialog::exec();
    return result_;
}

bool PropertySheet::applyNow() {
    for (PropertyPage* page : pages_) {
        if (page == nullptr || !page->created_) {
            continue;
        }
        bool accepted = false;
        if (!runGuarded("property page apply", [&] { accepted = page->onApply(); }) || !accepted) {
            return false;
        }
    }
    pageModified();
    return true;
}

bool PropertySheet::leaveActivePage() {
    PropertyPage* page = getPage(shownIndex_);
    if (page == nullptr || !page->created_) {
        return true;
    }
    bool leave = true;
    runGuarded("property page left", [&] { leave = page->onKillActive(); });
    return leave;
}

void PropertySheet::pressButton(SheetButton which) {
    switch (which) {
        case SheetButton::OK:
            if (leaveActivePage() && applyNow()) {
                endSheet(IDOK);
            }
            break;
        case SheetButton::Cancel:
            endSheet(IDCANCEL);
            break;
        case SheetButton::Apply:
            if (apply_ != nullptr && apply_->isEnabled() && leaveActivePage()) {
                applyNow();
            }
            break;
        case SheetButton::Help:
            if (PropertyPage* page = getActivePage()) {
                runGuarded("property page help", [&] { page->onHelp(); });
            }
            break;
    }
}

QAbstractButton* PropertySheet::button(SheetButton which) const {
    switch (which) {
        case SheetButton::OK:
            return ok_;
        case SheetButton::Cancel:
            return cancel_;
        case SheetButton::Apply:
            return apply_;
        case SheetButton::Help:
            return help_;
    }
    return nullptr;
}

void PropertySheet::pageModified() {
    if (apply_ == nullptr) {
        return;
    }
    bool any = false;
    for (const PropertyPage* page : pages_) {
        any = any || (page != nullptr && page->isModified());
    }
    apply_->setEnabled(any);
}

void PropertySheet::reject() {
    pressButton(SheetButton::Cancel);
}

void PropertySheet::endSheet(int code) {
    result_ = code;
    QDialog::done(code);
}

}  // namespace zoq::platform::ui
