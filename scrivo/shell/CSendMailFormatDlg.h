#pragma once

#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "platform/ui/framework/Dialog.h"
#include "scrivo/notebook/CQVExportFormatManager.h"

class CQVRadioListBox;
namespace Lumora {
class PageSet;
}

// Chooses the format of a mailed attachment among the formats that write
// page sets, the PDF format first chosen, and writes the attachment.
class CSendMailFormatDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 270;
    static constexpr int kFormatList = 3215;

    explicit CSendMailFormatDlg(
        CQVExportFormatManager& formats = CQVExportFormatManager::GetInstance(),
        QWidget* parent = nullptr);

    bool onInitDialog() override;
    void onOK() override;

    // Writes `pages` in the chosen format into the program's private
    // temporary folder as <base>.<ext>, or <base><n>.<ext> while that name is
    // taken; answers the file and the name to show for it. False, with no file
    // left, when nothing was written (the writer's failure included).
    bool ExportAttachment(const Lumora::PageSet& pages, const std::string& baseName,
                          std::string& path, std::string& displayName);

    int GetFormatIndex() const { return m_formatIndex; }
    void SetFormatIndex(int index) { m_formatIndex = index; }
    const std::vector<Lumora::Handle<CQVExportFormatStub>>& formats() const { return formats_; }
    CQVRadioListBox* list() const { return m_list; }

private:
    void OnSelChange();

    std::vector<Lumora::Handle<CQVExportFormatStub>> formats_;
    CQVRadioListBox* m_list = nullptr;  // owned by the dialog
    int m_formatIndex = 0;
};
