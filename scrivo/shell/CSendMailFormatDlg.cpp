/*
 * Offers the page-set export formats in a list and writes pages to a file in the chosen one. The
 * constructor collects the formats and onInitDialog adds the rows in the same order, so
 * m_formatIndex is both a row and an index into formats_. ExportAttachment needs only that index,
 * not the list, so it also works when the dialog was never opened.
 */
#include "scrivo/shell/CSendMailFormatDlg.h"

#include <QSignalBlocker>
#include <QString>
#include <exception>
#include <filesystem>
#include <system_error>

#include "lumcore/model/PageSet.h"
#include "platform/fs/TempFolders.h"
#include "platform/resources/MessageFormat.h"
#include "platform/ui/framework/ReplaceControl.h"
#include "scrivo/shell/CQVRadioListBox.h"

namespace fs = std::filesystem;

namespace {

// The highest number tried: after the plain name come <base>1 to <base>998.
constexpr int kLastNumber = 998;

bool isPdf(const std::string& extension) {
    return QString::fromStdString(extension).compare(QStringLiteral("pdf"), Qt::CaseInsensitive) ==
           0;
}

// A base name is a file name in the temporary folder: no separator gets in.
std::string fileSafe(std::string name) {
    // "a/b" becomes "a_b". Empty, "." and ".." are replaced because they would name no file, the
    // folder itself or its parent.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name.empty() || name == "." || name == ".." ? std::string("Pages") : name;
}

}  // namespace

CSendMailFormatDlg::CSendMailFormatDlg(CQVExportFormatManager& formats, QWidget* parent)
    : Dialog(IDD, parent) {
    for (auto each = formats.GetPageSetFormats(); each.hasMore(); each.advance()) {
        formats_.push_back(each.value());
    }
}

bool CSendMailFormatDlg::onInitDialog() {
    Dialog::onInitDialog();
    auto* list = new CQVRadioListBox;  // the dialog takes it
    if (zoq::platform::ui::replaceControl(this, kFormatList, list) == nullptr) {
        // m_list stays null here, and onOK then keeps the index it already has.
        return true;
    }
    m_list = list;
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        const CQVExportFormatStub& format = *formats_[i];
        m_list->AddItem(
            zoq::platform::formatMessage("%s (*.%s)", {format.GetName(), format.GetExtension()}),
            0);
        // With several PDF formats the last one wins; with none, the index set beforehand stays.
        if (isPdf(format.GetExtension())) {
            m_formatIndex = static_cast<int>(i);
        }
    }
    m_list->SetSelection(m_formatIndex);
    m_list->setCurrentRow(m_formatIndex);
    // Connected after the first selection is made, so that filling the list does not run
    // OnSelChange.
    QObject::connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelChange(); });
    return true;
}

void CSendMailFormatDlg::OnSelChange() {
    const int row = m_list->currentRow();
    m_formatIndex = row;
    m_list->SetSelection(row);
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(row);
}

void CSendMailFormatDlg::onOK() {
    if (m_list != nullptr) {
        m_formatIndex = m_list->GetSelection();
    }
    Dialog::onOK();
}

bool CSendMailFormatDlg::ExportAttachment(const Lumora::PageSet& pages, const std::string& baseName,
                                          std::string& path, std::string& displayName) {
    // SetFormatIndex accepts any number, so the range is checked here before indexing.
    if (m_formatIndex < 0 || m_formatIndex >= static_cast<int>(formats_.size()) ||
        pages.pageCount() == 0) {
        return false;
    }
    CQVExportFormatStub& format = *formats_[std::size_t(m_formatIndex)];
    const std::string extension = "." + format.GetExtension();
    const std::string base = fileSafe(baseName);
    fs::path folder;
    try {
        folder = zoq::platform::privateTempFolder();
    } catch (const std::system_error&) {
        return false;
    }
    std::error_code error;
    std::string name = base + extension;
    // With Pages.pdf and Pages1.pdf taken, this ends at Pages2.pdf. The error_code overload
    // answers false on failure instead of throwing, which also ends the loop.
    for (int n = 1; fs::exists(folder / name, error) && n <= kLastNumber; ++n) {
        name = base;
        name += std::to_string(n);
        name += extension;
    }
    fs::path file = folder / name;
    displayName = name;
    if (fs::exists(file, error)) {
        // Every numbered name is taken: a fresh name of the system's, shown
        // under the plain one.
        try {
            file = zoq::platform::createExclusiveFile(folder, base, extension).path;
        } catch (const std::system_error&) {
            return false;
        }
        displayName = base + extension;
    }
    bool written = false;
    try {
        written = format.ExportPageSet(pages, file.c_str());
    } catch (const std::exception&) {
        written = false;  // the writer's own failure
    }
    // Removal clears a half-written file as well as one made by createExclusiveFile. On this path
    // displayName has already been changed while path has not, so both count only when the answer
    // is true.
    if (!written) {
        fs::remove(file, error);
        return false;
    }
    path = file.string();
    return true;
}
