// The preferences command: the preference-page plug-ins are loaded for one
// run of the dialog, and what needs more than storing is applied on OK.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/pad/ScrivelloPadAttributeHandler.h"
#include "platform/paths/Paths.h"
#include "platform/plugin/SharedLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "profile/QVProfile.h"
#include "profile/ScrivoPrefs.h"
#include "profile/prefpages/IPrefItem.h"
#include "scrivo/notebook/FolderList.h"
#include "scrivo/notebook/PadList.h"
#include "scrivo/shell/CMainFrame.h"
#include "scrivo/shell/CScrivoDoc.h"
#include "scrivo/uimodel/CPrefsDlg.h"

namespace ui = zoq::platform::ui;

namespace {

constexpr unsigned kMaxUndoLevels = 25;

template <typename Function>
Function* entryPoint(const zoq::platform::SharedLibrary& library, const char* name) {
    return reinterpret_cast<Function*>(library.findSymbol(name));
}

// A preference-page plug-in, loaded for one run of the command. Its items
// are the plug-in's: it deletes them before its library is unloaded.
class PrefDLLProxy {
public:
    PrefDLLProxy(zoq::platform::SharedLibrary library, GetPrefItemCountFunction* count,
                 CreatePrefItemFunction* create, DeleteAllPrefItemsFunction* deleteAll)
        : library_(std::move(library)), count_(count), create_(create), deleteAll_(deleteAll) {}
    ~PrefDLLProxy() { DeleteItems(); }
    PrefDLLProxy(const PrefDLLProxy&) = delete;
    PrefDLLProxy& operator=(const PrefDLLProxy&) = delete;

    // The plug-in `name` stands for in the installation's plug-in folder;
    // null when there is none there, it cannot be loaded, lacks an entry
    // point it needs or offers no items (then it is unloaded at once).
    // Whatever folder a profile name gives, nothing outside the plug-in
    // folder is ever loaded.
    static std::unique_ptr<PrefDLLProxy> Load(const std::string& name) {
        const std::optional<std::filesystem::path> file =
            zoq::platform::findSharedLibraryIn(zoq::platform::paths::pluginDir(), name);
        if (!file) {
            return nullptr;
        }
        zoq::platform::SharedLibrary library;
        try {
            library = zoq::platform::SharedLibrary::load(file->string());
        } catch (const zoq::platform::PluginError&) {
            return nullptr;
        }
        auto* count = entryPoint<GetPrefItemCountFunction>(library, "GetPrefItemCount");
        auto* create = entryPoint<CreatePrefItemFunction>(library, "CreatePrefItem");
        auto* deleteAll = entryPoint<DeleteAllPrefItemsFunction>(library, "DeleteAllPrefItems");
        if (count == nullptr || create == nullptr || count() <= 0) {
            return nullptr;
        }
        return std::make_unique<PrefDLLProxy>(std::move(library), count, create, deleteAll);
    }

    // Lets the plug-in delete its items (and their pages); once only.
    void DeleteItems() {
        if (deleteAll_ != nullptr) {
            deleteAll_();
            deleteAll_ = nullptr;
        }
    }

    void AddItemsTo(CPrefsDlg& dialog) const {
        const int count = count_();
        for (int i = 0; i < count; ++i) {
            if (IPrefItem* item = create_(i)) {
                dialog.AddPrefItem(item);
            }
        }
    }

private:
    zoq::platform::SharedLibrary library_;  // unloaded after the items are gone
    GetPrefItemCountFunction* count_;
    CreatePrefItemFunction* create_;
    DeleteAllPrefItemsFunction* deleteAll_;
};

}  // namespace

void CMainFrame::OnPreferences() {
    auto dialog = std::make_unique<CPrefsDlg>();
    std::vector<std::unique_ptr<PrefDLLProxy>> plugins;
    for (const std::string& name : CQVProfile::GetPrefPagesDLLs()) {
        if (std::unique_ptr<PrefDLLProxy> plugin = PrefDLLProxy::Load(name)) {
            plugins.push_back(std::move(plugin));
        }
    }
    for (const std::unique_ptr<PrefDLLProxy>& plugin : plugins) {
        plugin->AddItemsTo(*dialog);
    }
    const CScrivoPrefs::CAppPrefs& app = CScrivoPrefs::GetPrefs().GetAppPrefs();
    const unsigned undoLevels = app.GetUndoLevels();
    const unsigned long autoSave = app.GetAutoSaveInterval();
    if (dialog->doModal() == ui::IDOK) {
        ApplyPreferences(undoLevels, autoSave);
    }
    // The plug-ins' code must outlive every page it made. Each plug-in first
    // deletes its items (whose pages go with them); the dialog then destroys
    // the pages of plug-ins that delete nothing; the libraries go last.
    for (const std::unique_ptr<PrefDLLProxy>& plugin : plugins) {
        plugin->DeleteItems();
    }
    dialog.reset();
    for (std::unique_ptr<PrefDLLProxy>& plugin : plugins) {
        plugin.reset();  // in the order they were loaded
    }
}

void CMainFrame::ApplyPreferences(unsigned oldUndoLevels, unsigned long oldAutoSave) {
    CScrivoPrefs& prefs = CScrivoPrefs::GetPrefs();
    CScrivoDoc* document = ScrivoDocument();
    const unsigned undoLevels = prefs.GetAppPrefs().GetUndoLevels();
    if (undoLevels != oldUndoLevels && undoLevels >= 1 && undoLevels <= kMaxUndoLevels &&
        document != nullptr) {
        if (FolderList* folders = document->GetFolderList()) {
            folders->setHistorySize(undoLevels);
        }
        if (PadList* pads = document->GetPadList()) {
            pads->setHistorySize(std::int32_t(undoLevels));
        }
    }
    const CScrivoPrefs::CLabelsPrefs& labels = prefs.GetLabelsPrefs();
    for (int i = 0; i < labels.GetLabelTypeCount(); ++i) {
        const CScrivoPrefs::CLabelsPrefs::LabelType type = labels.GetLabelType(i);
        Lumora::ScrivelloPadAttributeHandler::setLabelRecognition(
            type.name, type.hasMarrinText != 0 && type.recognize != 0);
    }
    if (prefs.GetAppPrefs().GetAutoSaveInterval() != oldAutoSave) {
        StartAutoSaveTimer();
    }
    if (document != nullptr) {
        document->updateAllViews(nullptr);
    }
}
