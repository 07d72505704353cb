// The main document's exports: one page through a single-page format, and
// the active notebook or pad through a page-set format, each to a file the
// user names in the export dialog.
#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <utility>

#include "lumcore/base/Exception.h"
#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/QVProfile.h"
#include "scrivo/notebook/ArchivePad.h"
#include "scrivo/notebook/CQVExportFormatManager.h"
#include "scrivo/notebook/ScrivelloFolder.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/shell/ShellText.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kExportSetTitle = 2524;
constexpr unsigned kExportFailedMessage = 2525;
constexpr unsigned kNoFormatMessage = 2526;
constexpr unsigned kExportPageTitle = 2551;
constexpr const char* kPathTooLong =
    "\n The file name is invalid: \n The length of file name with its path is too long";

// Whether a notebook export has run in this process: only the first starts
// in the folders directory.
bool g_exportedBefore = false;
// Where the last export of this process went; empty before the first.
std::string g_lastExportFolder;

// Where an export dialog starts: the last export's folder, else the user's
// documents folder (never the process's working folder).
std::string ExportStartFolder() {
    if (!g_lastExportFolder.empty()) {
        return g_lastExportFolder;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath().toStdString() : documents.toStdString();
}

// The filter of a kind of formats: every format's filter piece in the
// host's order, closed by one more bar.
std::string FilterOf(CQVExportFormatManager::Formats::Enumeration formats) {
    std::string filter;
    for (; formats.hasMore(); formats.advance()) {
        filter += formats.value()->GetFilter();
    }
    return filter + "|";
}

// The first format whose extension is exactly `extension` (case counts).
Lumora::Handle<CQVExportFormatStub> FormatOf(CQVExportFormatManager::Formats::Enumeration formats,
                                             const std::string& extension) {
    for (; formats.hasMore(); formats.advance()) {
        if (formats.value()->GetExtension() == extension) {
            return formats.value();
        }
    }
    return {};
}

std::size_t CodePoints(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return count;
}

void ShowExportFailed(const std::string& path) {
    ui::messageBox(FormatResourceString(kExportFailedMessage, {path}), ui::MB_OK | ui::MB_ICONSTOP,
                   {}, MainWindow());
}

void ShowNoFormat(const std::string& extension) {
    ui::messageBox(zoq::platform::resourceString(kNoFormatMessage) + extension, ui::MB_OK, {},
                   MainWindow());
}

// Runs one export. A writer's failure, thrown or answered, is the user's to
// see with the path; the program goes on and the old file stays.
template <class Export>
void RunExport(const std::string& path, Export&& write) {
    bool written = false;
    try {
        written = write();
    } catch (const Lumora::Exception&) {
        written = false;
    }
    if (!written) {
        ShowExportFailed(path);
    }
}

}  // namespace

// --- CQVExportDlg ---------------------------------------------------------------

CScrivoDoc::CQVExportDlg::CQVExportDlg(std::string defaultExtension, std::string fileName,
                                       std::string_view filter, std::string title)
    : defaultExtension_(std::move(defaultExtension)),
      fileName_(std::move(fileName)),
      filter_(ui::qtFileFilter(filter)),
      title_(std::move(title)) {}

int CScrivoDoc::CQVExportDlg::DoModal() {
    ui::FileDialogRequest request;
    request.open = false;
    request.title = title_;
    request.filter = filter_;
    request.fileName =
        initialDir_.empty() ? fileName_ : (std::filesystem::path(initialDir_) / fileName_).string();
    const std::optional<std::string> chosen = ui::fileDialog(request, MainWindow());
    if (!chosen || chosen->empty()) {
        return ui::IDCANCEL;
    }
    path_ = *chosen;
    g_lastExportFolder = std::filesystem::path(path_).parent_path().string();
    // A name typed without an extension takes the default one.
    if (!defaultExtension_.empty() && std::filesystem::path(path_).extension().empty()) {
        path_ += "." + defaultExtension_;
    }
    return ui::IDOK;
}

std::string CScrivoDoc::CQVExportDlg::GetFileExt() const {
    const std::string name = std::filesystem::path(path_).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// --- exports --------------------------------------------------------------------

CQVExportFormatManager& CScrivoDoc::ExportFormats() {
    return exportFormats_ != nullptr ? *exportFormats_ : CQVExportFormatManager::GetInstance();
}

void CScrivoDoc::ForgetFirstExport() {
    g_exportedBefore = false;
    g_lastExportFolder.clear();
}

std::string CScrivoDoc::SuggestedPageName(const std::string& location, std::int32_t index) {
    const std::string title = std::filesystem::path(location).stem().string();
    return zoq::platform::formatMessage("%s_%d", {title, index + 1});
}

void CScrivoDoc::ExportPages(const Lumora::Page& page, const std::string& location,
                             std::int32_t index) {
    CQVExportFormatManager& formats = ExportFormats();
    CQVExportDlg dialog("bmp", SuggestedPageName(location, index),
                        FilterOf(formats.GetPageFormats()),
                        zoq::platform::resourceString(kExportPageTitle));
    dialog.SetInitialDir(ExportStartFolder());
    if (dialog.DoModal() != ui::IDOK) {
        return;
    }
    const std::string path = dialog.GetPathName();
    const std::string extension = dialog.GetFileExt();
    const Lumora::Handle<CQVExportFormatStub> format =
        FormatOf(formats.GetPageFormats(), extension);
    if (!format) {
        ShowNoFormat(extension);
        return;
    }
    RunExport(path, [&] { return format->ExportPage(page, path.c_str(), index + 1); });
}

bool CScrivoDoc::CanSaveAs() {
    const Lumora::Handle<DataModelItem> item = GetActiveItem();
    return Lumora::Handle<ScrivelloFolder>(item) || Lumora::Handle<ArchivePad>(item);
}

void CScrivoDoc::OnFileSaveAs() {
    const Lumora::Handle<DataModelItem> item = GetActiveItem();
    if (!item) {
        return;
    }
    CQVExportFormatManager& formats = ExportFormats();
    const std::string location = item->getLocation();
    CQVExportDlg dialog("ps", std::filesystem::path(location).filename().string(),
                        FilterOf(formats.GetPageSetFormats()),
                        zoq::platform::resourceString(kExportSetTitle));
    // The first notebook export starts in the folders directory, later ones
    // where the last export went.
    dialog.SetInitialDir(g_exportedBefore ? ExportStartFolder() : CQVProfile::GetFolderDir(false));
    g_exportedBefore = true;
    std::string path;
    for (;;) {
        if (dialog.DoModal() != ui::IDOK) {
            return;
        }
        path = dialog.GetPathName();
        if (CodePoints(path) <= kMaximumExportPath) {
            break;
        }
        ui::messageBox(path + kPathTooLong, ui::MB_OK | ui::MB_ICONEXCLAMATION, {}, MainWindow());
    }
    const std::string extension = dialog.GetFileExt();
    const Lumora::Handle<CQVExportFormatStub> format =
        FormatOf(formats.GetPageSetFormats(), extension);
    if (!format) {
        ShowNoFormat(extension);
        return;
    }
    RunExport(path, [&] { return format->ExportPageSet(item->getPageSet(), path.c_str()); });
}
