/*
 * Lets the user check applications of an ink type and starts each checked one on an uploaded file.
 * fillList rebuilds the rows from the ink type, and clicks and the space bar reach onCheckChange
 * through the event filter. The check state lives in checks_, indexed by the application's
 * position less one; the boxes in the list only mirror it, so changes have to go through setCheck.
 * onOK works through the checked rows, giving each application a file of its own, and closes the
 * dialog once they have been handled.
 */
#include "quenby/app/CAppLaunchDlg.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cctype>

#include "platform/ui/framework/CommonDialogs.h"
#include "quenby/app/CEditInkAppDlg.h"
#include "quenby/app/DialogHost.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/SystemError.h"

namespace ui = zoq::platform::ui;
namespace ids = quenby::ids;
using glyphon::Bstr;
using glyphon::Variant;

CAppLaunchDlg::CAppLaunchDlg(DialogHost& host, std::shared_ptr<glyphon::IInkType> inkType,
                             std::filesystem::path uploadsFolder, std::string uploadFile,
                             ProgramStarter start, QWidget* parent)
    : Dialog(ids::kLaunchDialog, parent),
      host_(host),
      inkType_(std::move(inkType)),
      uploadsFolder_(std::move(uploadsFolder)),
      uploadFile_(std::move(uploadFile)),
      start_(std::move(start)) {}

// Positions are those of the ink type and start at 1, unlike list rows. Callers must test the
// result, which is null without an ink type or when the call fails.
std::shared_ptr<glyphon::IAppInfo> CAppLaunchDlg::app(int position) const {
    std::shared_ptr<glyphon::IAppInfo> info;
    if (!inkType_ || glyphon::FAILED(inkType_->get_Item(Variant(std::int32_t{position}), &info))) {
        return nullptr;
    }
    return info;
}

std::string CAppLaunchDlg::appName(int position) const {
    Bstr name;
    const auto info = app(position);
    return info && glyphon::SUCCEEDED(info->get_Name(&name)) ? name.str() : std::string();
}

// An empty result stands for no default as well as for a failed call, so callers that need a
// default test for it.
std::string CAppLaunchDlg::defaultName() const {
    std::shared_ptr<glyphon::IAppInfo> info;
    Bstr name;
    if (inkType_ && glyphon::SUCCEEDED(inkType_->GetDefaultApplication(&info)) && info &&
        glyphon::SUCCEEDED(info->get_Name(&name))) {
        return name.str();
    }
    return {};
}

bool CAppLaunchDlg::onInitDialog() {
    list_ = control<QListWidget>(ids::kAppList);
    if (list_) {
        // Key events arrive at the list but mouse events at its viewport, so both need the filter.
        list_->installEventFilter(this);
        list_->viewport()->installEventFilter(this);
        QObject::connect(list_, &QListWidget::currentRowChanged, this,
                         [this](int) { showCommandLine(); });
    }
    Bstr description;
    auto* label = control<QLabel>(ids::kTypeDescription);
    if (label && inkType_ && glyphon::SUCCEEDED(inkType_->get_Description(&description))) {
        label->setText(QString::fromStdString(description.str()));
    }
    onNotify(ids::kAddApp, ui::Notify::Clicked, [this] { addApplication(); });
    fillList();
    return true;
}

void CAppLaunchDlg::fillList() {
    if (!list_) {
        return;
    }
    list_->clear();
    std::int32_t count = 0;
    if (!inkType_ || glyphon::FAILED(inkType_->get_Count(&count))) {
        count = 0;
    }
    // One slot for each position, including applications that get no row below. A rebuild clears
    // earlier checks, and the max keeps a negative count from becoming a huge size.
    checks_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
    const std::string fallback = defaultName();
    int selected = 0;
    for (std::int32_t position = 1; position <= count; ++position) {
        const auto info = app(position);
        Bstr name;
        if (!info || glyphon::FAILED(info->get_Name(&name))) {
            // A skipped application makes rows and positions drift apart: if position 2 fails, row
            // 1 holds position 3. That is why each item carries its position in UserRole.
            continue;
        }
        auto* item = new QListWidgetItem(QString::fromStdString(name.str()));  // the list owns it
        item->setData(Qt::UserRole, position);
        // The dialog flips the boxes itself, by its own rules.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Setting a state is what makes Qt draw a box at all, so unchecked items need it too.
        item->setCheckState(Qt::Unchecked);
        list_->addItem(item);
        if (!fallback.empty() && name.str() == fallback) {
            // setCheck finds the item by row and writes to checks_, so the item must already be in
            // the list and checks_ already sized.
            setCheck(list_->count() - 1, 1);
            selected = list_->count() - 1;
        }
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(selected);
    }
    updateControls();
    // A list that was and stays empty emits no row change, so the label is refreshed here as well.
    showCommandLine();
}

void CAppLaunchDlg::setCheck(int row, int state) {
    QListWidgetItem* item = list_ ? list_->item(row) : nullptr;
    if (!item) {
        return;
    }
    const int position = item->data(Qt::UserRole).toInt();
    // at() throws for a position beyond the last fill, so checks_ and the items must come from the
    // same fillList.
    checks_.at(static_cast<std::size_t>(position - 1)) = state;
    item->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
}

void CAppLaunchDlg::updateControls() {
    const auto checked = std::count(checks_.begin(), checks_.end(), 1);
    if (QWidget* ok = control(ui::IDOK)) {
        ok->setEnabled(checked > 0);
    }
    bool makeDefault = false;
    if (checked == 1) {
        // The index found is turned back into a position: with checks_ 0, 0, 1 it is 2, so the
        // position is 3. The default can only be changed while exactly one box is checked and it
        // isn't the default already.
        const auto position = std::find(checks_.begin(), checks_.end(), 1) - checks_.begin() + 1;
        makeDefault = !EqualIgnoringCase(appName(static_cast<int>(position)), defaultName());
    }
    if (QWidget* box = control(ids::kMakeDefault)) {
        box->setEnabled(makeDefault);
    }
}

void CAppLaunchDlg::showCommandLine() {
    std::string text;
    if (QListWidgetItem* item = list_ ? list_->currentItem() : nullptr) {
        Bstr commandLine;
        const auto info = app(item->data(Qt::UserRole).toInt());
        if (info && glyphon::SUCCEEDED(info->get_CommandLine(&commandLine))) {
            text = commandLine.str();
        }
    }
    if (auto* label = control<QLabel>(ids::kCommandLine)) {
        label->setText(QString::fromStdString(text));
    }
}

int CAppLaunchDlg::checkColumnWidth() const {
    // The box image and its margins, then two pixels, as the list draws it.
    const QStyle* style = list_ ? list_->style() : nullptr;
    const int box = style ? style->pixelMetric(QStyle::PM_IndicatorWidth) : 13;
    const int margin = style ? style->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1 : 3;
    // Without a list the fallbacks give 13 + 2 * 3 + 2 = 21 pixels.
    return box + 2 * margin + 2;
}

void CAppLaunchDlg::onCheckChange() {
    const int row = list_ ? list_->currentRow() : -1;
    if (row < 0) {
        return;
    }
    const int position = list_->item(row)->data(Qt::UserRole).toInt();
    setCheck(row, checks_.at(static_cast<std::size_t>(position - 1)) == 1 ? 0 : 1);
    updateControls();
}

bool CAppLaunchDlg::eventFilter(QObject* watched, QEvent* event) {
    if (list_ && watched == list_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (list_->currentRow() >= 0) {
            onCheckChange();
        }
        // Space is consumed even without a current row, so the list never acts on it itself.
        return true;
    }
    if (list_ && watched == list_->viewport() &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return Dialog::eventFilter(watched, event);
        }
        // The list moves its caret first; then a click in the box column flips it.
        list_->setFocus();
        QListWidgetItem* item = list_->itemAt(mouse->position().toPoint());
        if (item) {
            // onCheckChange flips the current row, so the clicked item has to become current
            // first.
            list_->setCurrentItem(item);
            if (mouse->position().x() <= checkColumnWidth()) {
                onCheckChange();
            }
        }
        // Consuming the press keeps the list from handling it a second time, which is why focus
        // and the current item are set by hand above.
        return true;
    }
    return Dialog::eventFilter(watched, event);
}

void CAppLaunchDlg::addApplication() {
    CEditInkAppDlg edit(host_, this);
    edit.inkType = inkType_;
    Bstr typeName;
    if (inkType_ && glyphon::SUCCEEDED(inkType_->get_Name(&typeName))) {
        edit.inkTypeName = typeName.str();
    }
    int result = ui::IDCANCEL;
    {
        // The scope ends with this block, so it is over before a message box below can open.
        const ModalScope modal(host_);
        result = edit.doModal();
    }
    if (result != ui::IDOK || !inkType_) {
        return;
    }
    std::shared_ptr<glyphon::IAppInfo> added;
    if (glyphon::FAILED(inkType_->AddAppInfo(Bstr(edit.name), &added)) || !added ||
        glyphon::FAILED(added->put_CommandLine(Bstr(edit.commandLine)))) {
        host_.messageBox(LoadResourceString(ids::kAddAppFailed), ui::MB_ICONSTOP, this);
        return;
    }
    std::int32_t count = 0;
    // A count of 1 means the new application is the type's only one, so it becomes the default.
    // This comes before fillList, which checks and selects the default.
    if (glyphon::SUCCEEDED(inkType_->get_Count(&count)) && count == 1) {
        inkType_->SetDefaultApplication(Variant(std::int32_t{1}));
    }
    fillList();
    // The list is filled before saving, so the new application is shown even when the save fails
    // and the message appears.
    if (glyphon::FAILED(inkType_->SaveAppInfo(added.get()))) {
        host_.messageBox(LoadResourceString(ids::kAddAppFailed), ui::MB_ICONSTOP, this);
    }
}

void CAppLaunchDlg::onOK() {
    if (!list_ || list_->count() == 0) {
        endDialog(ui::IDOK);
        return;
    }
    // The rows are collected before anything starts, because the loop below clears checks as it
    // goes and needs the total to know which row is last.
    std::vector<int> rows;
    for (int row = 0; row < list_->count(); ++row) {
        const int position = list_->item(row)->data(Qt::UserRole).toInt();
        if (checks_.at(static_cast<std::size_t>(position - 1)) == 1) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        host_.messageBox(LoadResourceString(ids::kNothingChecked), ui::MB_ICONINFORMATION, this);
        return;
    }
    const auto* makeDefault = control<QCheckBox>(ids::kMakeDefault);
    if (rows.size() == 1 && makeDefault && makeDefault->isChecked()) {
        const int position = list_->item(rows.front())->data(Qt::UserRole).toInt();
        if (appName(position) != defaultName() || defaultName().empty()) {
            inkType_->SetDefaultApplication(Variant(std::int32_t{position}));
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        const int position = list_->item(row)->data(Qt::UserRole).toInt();
        std::string file = uploadFile_;
        // All but the last application get a copy, and the last gets the upload itself. With three
        // checked, the first two work on copies, so no two share a file.
        if (i + 1 < rows.size()) {
            int error = 0;
            const auto copy = MakeUploadCopyName(uploadsFolder_, std::time(nullptr), &error);
            if (copy) {
                error = CopyUploadFile(uploadFile_, *copy);
            }
            if (error != 0) {
                host_.messageBox(
                    WithReason("A copy of the upload " + uploadFile_ + " could not be made in " +
                                   uploadsFolder_.string() + ".",
                               error),
                    ui::MB_ICONEXCLAMATION, this);
                return;
            }
            file = copy->string();
        }
        Bstr commandLine;
        const auto info = app(position);
        if (info && glyphon::SUCCEEDED(info->get_CommandLine(&commandLine)) &&
            !commandLine.str().empty()) {
            const std::vector<std::string> argv = LaunchInkApplication(file, commandLine.str());
            int error = 0;
            // An empty argv counts as a failed start too; error then stays 0 in the message text.
            if (argv.empty() || !start_(argv, &error)) {
                host_.messageBox(StartFailureText(commandLine.str(), error), ui::MB_ICONEXCLAMATION,
                                 this);
                return;
            }
        }
        // Unchecking after each start makes a retry pick up where it stopped: if the second of
        // three fails, the dialog stays open with the second and third checked, and the next OK
        // leaves the first alone.
        setCheck(row, 0);
    }
    endDialog(ui::IDOK);
}
