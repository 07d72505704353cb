/*
 * Runs the dialogs that name, open, remove, save and replace folders, and chooses the folder that
 * incoming pages are filed in. List dialogs fill their list on opening and copy the selection into
 * a member, which the caller reads after the dialog has closed. Names are compared with the folder
 * list's own key order, so a dialog and the list agree on what counts as the same folder.
 * CReplaceFolderDlg reads the notepad's menu before it is shown and may answer without appearing.
 * FindFilingFolder ties the parts together: it looks a name up and asks the user when no folder
 * has it.
 */
#include "scrivo/shell/FolderDialogs.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ui/framework/App.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DataExchange.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/notebook/TextHelpers.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ShellText.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kUnfiledFolderString = 7005;
constexpr unsigned kNewFolderTitle = 1008;
constexpr unsigned kNewFolderPrompt = 1014;
constexpr unsigned kOpenFolderPrompt = 1015;
constexpr unsigned kRemoveFolderText = 1016;
constexpr unsigned kRemoveFileText = 1022;
constexpr unsigned kRemoveFolderNote = 1024;
constexpr unsigned kRemoveFileNote = 1026;
constexpr unsigned kMorePadsPrompt = 1021;
constexpr unsigned kMoreFoldersTitle = 1027;
constexpr unsigned kMorePadsTitle = 1028;
constexpr unsigned kNewPagesMessage = 1108;
constexpr unsigned kFileAllCaption = 1111;
constexpr unsigned kFolderNotFoundMessage = 2529;
constexpr unsigned kReplaceFolderMessage = 2613;
// Characters that decide whether a file in the directory counts as already open; see
// COpenFolderDlg::ListNames.
constexpr std::size_t kCompareLength = 16;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Tries the id as a label first, then as a button; an id that is neither is left alone.
void setText(const ui::Dialog& dialog, int id, const std::string& text) {
    if (auto* label = dialog.control<QLabel>(id)) {
        label->setText(qs(text));
    } else if (auto* button = dialog.control<QAbstractButton>(id)) {
        button->setText(qs(text));
    }
}

void enableControl(const ui::Dialog& dialog, int id, bool enable) {
    if (QWidget* control = dialog.control(id)) {
        control->setEnabled(enable);
    }
}

void fillList(const ui::Dialog& dialog, int id, const std::vector<std::string>& names) {
    auto* list = dialog.control<QListWidget>(id);
    if (list == nullptr) {
        return;
    }
    // Lists are refilled while a dialog is open, so old rows go first. This drops the selection
    // too, and a caller that wants one must set it again.
    list->clear();
    for (const std::string& name : names) {
        list->addItem(qs(name));
    }
}

std::string selectedText(const ui::Dialog& dialog, int id) {
    auto* list = dialog.control<QListWidget>(id);
    // In Qt the current item and the selected item are separate things: a row can be current
    // without being selected. Such a row counts as no choice, and the result is empty.
    if (list == nullptr || list->currentItem() == nullptr || !list->currentItem()->isSelected()) {
        return {};
    }
    return list->currentItem()->text().toStdString();
}

// A list whose selection is the result: OK only with a selection.
void followSelection(ui::Dialog& dialog, int listId, std::string& result) {
    // The handler keeps references to the dialog and to `result`, so both must live as long as the
    // handler can run. Callers pass a member of the dialog itself.
    dialog.onNotify(listId, ui::Notify::SelChange, [&dialog, listId, &result] {
        result = selectedText(dialog, listId);
        enableControl(dialog, ui::IDOK, !result.empty());
    });
}

// Two names are the same when neither sorts before the other. Using the folder list's order here
// keeps this test in step with the list's own lookups.
bool sameKey(const std::string& a, const std::string& b) {
    const FolderList::KeyLess less;
    return !less(a, b) && !less(b, a);
}

std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        // Bytes of the form 10xxxxxx continue a character, so they are taken along with its first
        // byte and a cut never splits one. For "éa" (3 bytes) and a count of 1, the result is the
        // 2 bytes of "é".
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return text.substr(0, end);
}

// Counts the bytes that start a character: "éa" has 3 bytes and gives 2.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// ---- CNewFolderDlg ----

CNewFolderDlg::CNewFolderDlg(std::vector<std::string> names, unsigned promptId, std::string title,
                             GlyphonSource glyphon, QWidget* parent)
    : Dialog(IDD, parent),
      names_(std::move(names)),
      title_(std::move(title)),
      glyphon_(std::move(glyphon)),
      unfiled_(UnfiledFolderName(glyphon_)) {
    // unfiled_ is obtained through glyphon_, so glyphon_ must be declared before it in the class:
    // members are initialised in declaration order.
    prompt_ = FormatResourceString(promptId, {unfiled_});
    onNotify(kNameEdit, ui::Notify::Changed, [this] { OnNameChanged(); });
}

bool CNewFolderDlg::onInitDialog() {
    Dialog::onInitDialog();
    setWindowTitle(qs(title_));
    setText(*this, kPrompt, prompt_);
    if (auto* edit = control<QLineEdit>(kNameEdit)) {
        edit->setMaxLength(kMaxNameLength);
        edit->setFocus();
    }
    // The name starts out empty, which IsAcceptable refuses; OnNameChanged enables the button
    // later.
    EnableOK(false);
    return true;
}

// Turns typed text into a name the notepad can take. The server's version is used when it answers,
// the typed text otherwise, and the local rules then run on either. Without a server "  a/b"
// becomes "ab". Trailing spaces are not stripped here, because OnNameChanged would write the
// shorter text back at once and a space between two words could not be typed.
std::string CNewFolderDlg::CleanName(const std::string& typed) const {
    std::string valid = typed;
    if (const auto application = glyphon_ ? glyphon_() : nullptr) {
        std::string answer;
        if (!glyphon::FAILED(application->ensureValidFolderName(typed, &answer))) {
            valid = answer;
        }
    }
    // The notepad's rules, and those of a file name in the folders directory,
    // apply whether or not the server answered.
    const auto first = valid.find_first_not_of(' ');
    valid = first == std::string::npos ? std::string() : valid.substr(first);
    std::erase_if(valid, [](char c) { return c == '/' || c == '\0'; });
    // The cut comes last, so characters that were removed do not use up the allowed length.
    return firstCharacters(valid, kMaxNameLength);
}

// Trailing spaces do not count, so "Work " clashes with a listed "Work". The unfiled folder's name
// is refused even if it is not among the listed names.
bool CNewFolderDlg::IsAcceptable(const std::string& name) const {
    const std::string trimmed = trimRight(name);
    if (trimmed.empty() || !FolderList::isValidFolderName(trimmed) || sameKey(trimmed, unfiled_)) {
        return false;
    }
    // When renaming, the folder's own entry is skipped only if the spelling really changed. The
    // unchanged name still clashes with itself, so OK stays disabled for it.
    return std::none_of(names_.begin(), names_.end(), [&](const std::string& listed) {
        if (!sameKey(listed, trimmed)) {
            return false;
        }
        // A new spelling of the renamed folder's own name is no clash.
        return !(renamed_ && listed == *renamed_ && listed != trimmed);
    });
}

void CNewFolderDlg::OnNameChanged() {
    auto* edit = control<QLineEdit>(kNameEdit);
    // The setText call below raises the Changed notification again; changing_ stops that nested
    // call from cleaning the text a second time.
    if (changing_ || edit == nullptr) {
        return;
    }
    const std::string typed = edit->text().toStdString();
    // An empty box is not sent to the server; there is nothing to clean.
    const std::string valid = typed.empty() ? typed : CleanName(typed);
    // The box is rewritten, with a beep, only when cleaning made the name shorter. Characters and
    // bytes are both compared, since a replacement can shrink one and not the other.
    if (characterCount(valid) < characterCount(typed) || valid.size() < typed.size()) {
        ui::messageBeep(0);
        changing_ = true;
        edit->setText(qs(valid));
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        changing_ = false;
    }
    EnableOK(IsAcceptable(valid));
}

void CNewFolderDlg::EnableOK(bool enable) {
    enableControl(*this, ui::IDOK, enable);
}

// Tests the text again as it stands in the box and keeps the dialog open if it fails. The stored
// name has no trailing spaces, the same form IsAcceptable judged.
void CNewFolderDlg::onOK() {
    auto* edit = control<QLineEdit>(kNameEdit);
    const std::string name = trimRight(edit != nullptr ? edit->text().toStdString() : "");
    if (!IsAcceptable(name)) {
        return;
    }
    name_ = name;
    endDialog(ui::IDOK);
}

// ---- COpenFolderDlg ----

COpenFolderDlg::COpenFolderDlg(std::vector<std::string> openNames, std::string directory,
                               QWidget* parent)
    : Dialog(IDD, parent), openNames_(std::move(openNames)), directory_(std::move(directory)) {
    followSelection(*this, kList, name_);
}

std::vector<std::string> COpenFolderDlg::ListNames() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep a missing or unreadable directory from throwing; the loop ends and
    // the names found so far are returned.
    for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (it->path().extension() != ".nbk" || !it->is_regular_file(error)) {
            continue;
        }
        // Cuts at the last dot only, so "a.b.nbk" gives "a.b".
        const std::string name = file.substr(0, file.rfind('.'));
        if (name.empty() || !FolderList::isValidFolderName(name)) {
            continue;
        }
        // A file is left out when its name has the key of an open folder or shares its first 16
        // characters. With "Quarterly report 2023" open, "Quarterly report 2024" is not offered,
        // because both begin with "Quarterly report".
        const bool open =
            std::any_of(openNames_.begin(), openNames_.end(), [&](const auto& listed) {
                return sameKey(listed, name) || firstCharacters(listed, kCompareLength) ==
                                                    firstCharacters(name, kCompareLength);
            });
        if (!open) {
            names.push_back(name);
        }
    }
    // A directory is read in no particular order, so the names are sorted here, ignoring letter
    // case.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return stringCompareNoCase(a, b) < 0;
    });
    return names;
}

bool COpenFolderDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, kPrompt, zoq::platform::resourceString(kOpenFolderPrompt));
    // Nothing is selected yet; the handler set by followSelection enables OK once something is.
    enableControl(*this, ui::IDOK, false);
    fillList(*this, kList, ListNames());
    return true;
}

// ---- ViewFolderMore ----

ViewFolderMore::ViewFolderMore(std::vector<std::string> names, bool pads, QWidget* parent)
    : Dialog(IDD, parent), names_(std::move(names)), pads_(pads) {
    followSelection(*this, kList, name_);
}

// Shows the names in the order the caller gave them. pads_ picks the prompt and title; for folders
// the prompt is the one COpenFolderDlg uses.
bool ViewFolderMore::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, kPrompt,
            zoq::platform::resourceString(pads_ ? kMorePadsPrompt : kOpenFolderPrompt));
    setWindowTitle(qs(zoq::platform::resourceString(pads_ ? kMorePadsTitle : kMoreFoldersTitle)));
    enableControl(*this, ui::IDOK, false);
    fillList(*this, kList, names_);
    return true;
}

// ---- CRemoveFolderDlg ----

CRemoveFolderDlg::CRemoveFolderDlg(std::string name, bool isFolder, QWidget* parent)
    : Dialog(IDD, parent), name_(std::move(name)), isFolder_(isFolder) {
    // deleteFile_ follows the box on every click, so the caller can read the choice after the
    // dialog has closed.
    onNotify(kDeleteFile, ui::Notify::Clicked, [this] {
        auto* box = control<QAbstractButton>(kDeleteFile);
        deleteFile_ = box != nullptr && box->isChecked();
    });
}

bool CRemoveFolderDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, 1018,
            zoq::platform::resourceString(isFolder_ ? kRemoveFolderText : kRemoveFileText));
    setText(*this, 1087,
            zoq::platform::resourceString(isFolder_ ? kRemoveFolderNote : kRemoveFileNote));
    // Adds to the title the dialog already has: for the name Work, 'Work' ... is appended. No
    // space is put in between.
    setWindowTitle(windowTitle() + qs("'" + name_ + "' ..."));
    return true;
}

// ---- CFolderNotFoundDlg ----

CFolderNotFoundDlg::CFolderNotFoundDlg(CScrivoDoc& document, const std::string& name,
                                       QWidget* parent)
    : Dialog(IDD, parent),
      document_(document),
      message_(FormatResourceString(kFolderNotFoundMessage, {name})) {
    // OK becomes available when the list gets the focus, not when a row is picked, so onOK can run
    // without a selection. FindFilingFolder therefore checks for an empty folder name.
    onNotify(kList, ui::Notify::SetFocus, [this] { enableControl(*this, ui::IDOK, true); });
    // Ends with the button's own id, which tells the caller to ignore the list and use the default
    // folder.
    onCommand(kFileByName, [this] {
        TakeSelection();
        endDialog(kFileByName);
    });
    onCommand(kNewFolder, [this] { OnNewFolder(); });
}

bool CFolderNotFoundDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, kMessage, firstCharacters(message_, 1024));
    FillList();
    enableControl(*this, ui::IDOK, false);  // until the list has the focus
    return true;
}

void CFolderNotFoundDlg::FillList() {
    fillList(*this, kList, document_.GetFolderNames());
}

void CFolderNotFoundDlg::TakeSelection() {
    folder_ = selectedText(*this, kList);
}

// Cancelling the name dialog changes nothing. Otherwise the folder is added to the document first,
// and the list is then refilled from the document so that the new name appears in it.
void CFolderNotFoundDlg::OnNewFolder() {
    CNewFolderDlg dialog(document_.GetFolderNames(), kNewFolderPrompt,
                         zoq::platform::resourceString(kNewFolderTitle),
                         document_.GetGlyphonSource(), this);
    if (dialog.doModal() != ui::IDOK) {
        return;
    }
    document_.AddFolder(dialog.GetName(), true, false);
    FillList();
    if (auto* list = control<QListWidget>(kList)) {
        // Refilling cleared the selection. The new folder is looked up by its exact text and
        // selected, so that pressing OK files the pages there.
        const auto found = list->findItems(qs(dialog.GetName()), Qt::MatchExactly);
        if (!found.isEmpty()) {
            list->setCurrentItem(found.front());
            found.front()->setSelected(true);
        }
    }
    // The list need not have had the focus on this path, so OK is enabled directly.
    enableControl(*this, ui::IDOK, true);
}

void CFolderNotFoundDlg::onOK() {
    TakeSelection();
    endDialog(ui::IDOK);
}

// ---- CFolderSaveDlg ----

CFolderSaveDlg::CFolderSaveDlg(QWidget* parent) : Dialog(IDD, parent) {
    for (const int id : {kYes, kYesToAll, kNoToAll, kNo}) {
        // The handler runs after the loop has ended, so `id` is captured by value. Each button
        // closes the dialog with its own id as the result.
        onCommand(static_cast<unsigned>(id), [this, id] { endDialog(id); });
    }
}

bool CFolderSaveDlg::onInitDialog() {
    Dialog::onInitDialog();
    // text_ is read here, so it must be set before the dialog is shown. At most 1024 characters
    // appear.
    setText(*this, 1056, firstCharacters(text_, 1024));
    return true;
}

// ---- CFolderExistsDlg ----

CFolderExistsDlg::CFolderExistsDlg(QWidget* parent) : Dialog(IDD, parent) {
    onCommand(kReplace, [this] {
        // The dialog closes only if the exchange from the controls into the members succeeds;
        // otherwise it stays open.
        if (updateData(true)) {
            endDialog(kReplace);
        }
    });
}

bool CFolderExistsDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, 1061, text_);
    return true;
}

// ---- CReplaceFolderDlg ----

CReplaceFolderDlg::CReplaceFolderDlg(std::string name, GlyphonSource glyphon, QWidget* parent)
    : Dialog(IDD, parent), name_(std::move(name)), glyphon_(std::move(glyphon)) {
    followSelection(*this, kList, deviceFolder_);
}

// Decides whether there is anything to ask. IDABORT means the menu could not be read, IDNO that
// the folder is already on it, IDCANCEL that no entry can make way, and 0 that the dialog should
// be shown. With Unfiled, Work and Home on the menu, the name "work" gives IDNO, while "Trip"
// gives 0 and offers Work and Home.
int CReplaceFolderDlg::ReadDeviceMenu() {
    ui::WaitCursor wait;
    const auto application = glyphon_ ? glyphon_() : nullptr;
    DeviceFolderMenu folders;
    std::string unfiled;
    std::int32_t count = 0;
    // OpenDeviceFolderMenu fails for a null application, so the calls through `application` and
    // `folders.menu` that follow are reached only when both exist.
    if (glyphon::FAILED(OpenDeviceFolderMenu(application.get(), folders)) ||
        glyphon::FAILED(application->GetUnfiledFolder(&unfiled)) ||
        glyphon::FAILED(folders.menu->get_Count(&count))) {
        return IDABORT;
    }
    for (std::int32_t index = 1; index <= count; ++index) {
        std::shared_ptr<glyphon::IDuvAdedozMenuItem> item;
        std::string type;
        std::string name;
        if (glyphon::FAILED(folders.menu->get_Item(index, &item)) || !item ||
            glyphon::FAILED(item->get_Type(&type)) || glyphon::FAILED(item->get_Name(&name))) {
            // Names collected before the failure are dropped, so a half-read menu is not taken for
            // a full one.
            deviceFolders_.clear();
            return IDABORT;
        }
        if (!IsDeviceFolderType(type)) {
            continue;
        }
        if (SameDeviceFolderName(name, name_)) {
            contact_ = true;
            return ui::IDNO;
        }
        // The unfiled folder's entry is not offered for replacement.
        if (!SameDeviceFolderName(name, unfiled)) {
            deviceFolders_.push_back(name);
        }
    }
    contact_ = true;
    // Nothing on the menu can make way: there is nothing to ask.
    return deviceFolders_.empty() ? ui::IDCANCEL : 0;
}

// Callers must use this and not doModal(), which would show the dialog without having read the
// menu.
int CReplaceFolderDlg::DoModal() {
    if (const int early = ReadDeviceMenu(); early != 0) {
        return early;
    }
    return doModal();
}

bool CReplaceFolderDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, kMessage, FormatResourceString(kReplaceFolderMessage, {name_}));
    fillList(*this, kList, deviceFolders_);
    enableControl(*this, ui::IDOK, false);
    return true;
}

// The replacement runs while the dialog is still open. OK is returned only if the menu was updated
// and the settings were saved; result_ keeps the two outcomes apart for the caller.
void CReplaceFolderDlg::onOK() {
    deviceFolder_ = selectedText(*this, kList);
    if (deviceFolder_.empty()) {
        return;
    }
    result_ = ReplaceDeviceFolderItem(glyphon_, deviceFolder_, name_);
    endDialog(result_.deviceUpdated && result_.settingsSaved ? ui::IDOK : IDABORT);
}

// ---- CProcessNewpadsDlg ----

CProcessNewpadsDlg::CProcessNewpadsDlg(std::int32_t pageCount, std::string pad, std::string folder)
    : Dialog(IDD, nullptr),
      pageCount_(pageCount),
      pad_(std::move(pad)),
      folder_(std::move(folder)) {
    // Both buttons close the dialog with their own id, which tells the caller how the pages are to
    // be filed.
    for (const int id : {kFileByName, kFileAll}) {
        onCommand(static_cast<unsigned>(id), [this, id] { endDialog(id); });
    }
}

bool CProcessNewpadsDlg::onInitDialog() {
    Dialog::onInitDialog();
    setText(*this, kMessage,
            FormatResourceString(kNewPagesMessage, {pageCount_, pad_, folder_, folder_, pad_}));
    // The caption of this button carries the folder name, so it is built at run time.
    setText(*this, kFileAll, FormatResourceString(kFileAllCaption, {folder_}));
    return true;
}

std::string UnfiledFolderName(const GlyphonSource& glyphon) {
    // Without the server the notepad's default name stands: nobody is kept waiting.
    if (const auto application = glyphon ? glyphon() : nullptr) {
        std::string name;
        // A failed call and an empty answer both fall through to the resource string, so a server
        // that answers with nothing does not yield a nameless folder.
        if (!glyphon::FAILED(application->GetUnfiledFolder(&name)) && !name.empty()) {
            return name;
        }
    }
    return zoq::platform::resourceString(kUnfiledFolderString);
}

// Returns the folder for pages marked `name`, asking the user when no folder has it. The handle is
// empty when the dialog was cancelled, or closed with OK and nothing selected; the caller must
// test it.
Lumora::Handle<ScrivelloFolder> FindFilingFolder(CScrivoDoc& document, FolderList& folders,
                                                 const std::string& name) {
    // Pages that carry no folder name belong in the unfiled folder.
    const std::string pageName =
        name.empty() ? UnfiledFolderName(document.GetGlyphonSource()) : name;
    if (const FolderList::Iterator found = folders.find(pageName); !found.atEnd()) {
        return found.get();
    }
    CFolderNotFoundDlg dialog(document, pageName);
    const int chosen = dialog.doModal();
    if (chosen == CFolderNotFoundDlg::kFileByName) {
        return folders.getDefaultFolder();
    }
    if (chosen == zoq::platform::ui::IDOK && !dialog.GetFolder().empty()) {
        // The list is searched again because the user may have created the chosen folder while the
        // dialog was open.
        if (const FolderList::Iterator found = folders.find(dialog.GetFolder()); !found.atEnd()) {
            return found.get();
        }
    }
    return {};
}
