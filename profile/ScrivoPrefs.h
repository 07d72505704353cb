#pragma once

#include <map>
#include <string>
#include <vector>

#include "profile/ScrivoPrefsBase.h"

// The main program's preference store: five groups of settings with their
// defaults, read from and written to HKEY_LOCAL_MACHINE "Software\<root>".
// One process-wide instance (GetPrefs) is shared with the preference pages.
class CScrivoPrefs : public CScrivoPrefsBase {
public:
    static constexpr const char* REG_APP_DEFAULT = "ZOQ\\ZOQ Scrivello Pro\\1.0\\Scrivello Pro";
    static constexpr const char* REG_PREFERENCES = "Preferences";
    static constexpr const char* REG_APP_PREFS = "Application";
    static constexpr const char* REG_DESKTOP_PREFS = "Desktop";
    static constexpr const char* REG_FOLDERS_PREFS = "Folders";
    static constexpr const char* REG_DISP_SETTING_PREFS = "Display";
    static constexpr const char* REG_LABELS_PREFS = "Labels";

    class CAppPrefs : public CScrivoPrefsBase {
    public:
        static constexpr const char* REG_UNDO_LEVELS = "Undo Levels";
        static constexpr const char* REG_AUTO_SAVE_INTERVAL = "Auto Save Interval";

        CAppPrefs() { CAppPrefs::Default(); }
        void Default() override;
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        unsigned GetUndoLevels() const { return m_undoLevels; }
        void SetUndoLevels(unsigned levels) { m_undoLevels = levels; }
        unsigned long GetAutoSaveInterval() const { return m_autoSaveInterval; }
        void SetAutoSaveInterval(unsigned long seconds) { m_autoSaveInterval = seconds; }

    private:
        unsigned m_undoLevels = 0;
        unsigned long m_autoSaveInterval = 0;
    };

    class CFoldersPrefs : public CScrivoPrefsBase {
    public:
        static constexpr const char* REG_FOLDER_DIR = "Folder Dir";
        static constexpr const char* REG_INK_CACHE_DIR = "Cache Dir";
        static constexpr const char* REG_MAX_TNCACHE_COUNT = "Thumbnail Cache Limit";
        static constexpr const char* REG_FOLDER_EXT = "Folder Ext";
        static constexpr const char* REG_FOLDER_COUNT = "Folder Count";
        static constexpr const char* REG_FOLDER_FORMAT = "Folder%d";
        static constexpr const char* REG_RECENT_COUNT = "Recent Count";
        static constexpr const char* REG_RECENT_FORMAT = "Recent%d";

        CFoldersPrefs() { CFoldersPrefs::Default(); }
        // Leaves the folder and recent-file lists alone.
        void Default() override;
        // Replaces both lists with the stored ones.
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        std::string GetFolderDirectory() const { return m_folderDir; }
        void SetFolderDirectory(const char* directory) { m_folderDir = directory ? directory : ""; }
        std::string GetInkCacheDir() const { return m_inkCacheDir; }
        std::string GetFolderExtension() const { return m_folderExt; }
        void SetFolderExtension(const char* extension) { m_folderExt = extension ? extension : ""; }
        unsigned long GetMaxTNCacheCount() const { return m_maxTNCacheCount; }
        void SetMaxTNCacheCount(int count) { m_maxTNCacheCount = static_cast<unsigned>(count); }
        // Run-time only: set when the thumbnail cache must be rebuilt.
        int EraseTNCache() const { return m_eraseTNCache; }
        void EraseTNCache(int erase) { m_eraseTNCache = erase; }

        int GetFolderCount() const { return static_cast<int>(m_folders.size()); }
        // Throws std::out_of_range for an index outside the list.
        std::string GetFolder(int index) { return m_folders.at(static_cast<size_t>(index)); }
        int GetFileCount() const { return static_cast<int>(m_files.size()); }
        std::string GetFile(int index) { return m_files.at(static_cast<size_t>(index)); }
        // Each edit writes the group at once.
        void AddFolder(const char* path);
        void RemoveFolder(const char* path);
        void AddFile(const char* path);
        void RemoveFile(const char* path);

    private:
        void ReadList(const char* countName, const char* prefix, std::vector<std::string>& list);
        void WriteList(const char* countName, const char* prefix,
                       const std::vector<std::string>& list);

        std::string m_folderDir;
        std::string m_inkCacheDir;
        unsigned long m_maxTNCacheCount = 0;
        int m_eraseTNCache = 0;
        std::string m_folderExt;
        std::vector<std::string> m_folders;
        std::vector<std::string> m_files;
    };

    class CDesktopPrefs : public CScrivoPrefsBase {
    public:
        static constexpr const char* REG_AUTO_ACCEPT_UPLOAD = "Auto Accept Upload";
        static constexpr const char* REG_UPLOAD_VIEW_INDEX = "Upload View Index";
        static constexpr const char* REG_ACTIVE_PAD = "Active Pad";
        static constexpr const char* REG_LAST_REFRESH = "Last Refresh";

        CDesktopPrefs() { CDesktopPrefs::Default(); }
        void Default() override;
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        int IsAutoAcceptAll() const { return m_autoAcceptAll; }
        void SetAutoAcceptAll(int accept) { m_autoAcceptAll = accept; }
        int GetUploadViewIndex() const { return m_uploadViewIndex; }
        void SetUploadViewIndex(int index) { m_uploadViewIndex = index; }
        std::string GetActivePad() const { return m_activePad; }
        void SetActivePad(const char* pad) { m_activePad = pad ? pad : ""; }
        long GetLastRefresh() const { return m_lastRefresh; }
        void SetLastRefresh(long refresh) { m_lastRefresh = refresh; }

    private:
        int m_autoAcceptAll = 0;
        int m_uploadViewIndex = 0;
        std::string m_activePad;
        long m_lastRefresh = 0;
    };

    class CDisplaySettingsPrefs : public CScrivoPrefsBase {
    public:
        static constexpr const char* REG_DEFAULT_INK_COLOR = "Default Ink Color";
        static constexpr const char* REG_DEFAULT_INK_WIDTH = "Default Ink Width";
        static constexpr const char* REG_ANNOTATED_INK_COLOR = "Default Commented Ink Color";
        static constexpr const char* REG_ANNOTATED_INK_WIDTH = "Default Commented Ink Width";
        static constexpr const char* REG_USE_ANTI_ALIASING = "Anti Aliasing";
        static constexpr const char* REG_UPPER_PANE_HEIGHT = "Upper Pane Height";
        static constexpr const char* REG_DISPLAY_PREFS_COMMENTED_INK =
            "Display Ink Or Text For Commented Ink";

        CDisplaySettingsPrefs() { CDisplaySettingsPrefs::Default(); }
        void Default() override;
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        // Colours are Windows colour values: red in the low byte, then green, blue.
        unsigned long GetDefaultInkColor() const { return m_inkColor; }
        void SetDefaultInkColor(unsigned long color) { m_inkColor = color; }
        unsigned GetDefaultInkWidth() const { return m_inkWidth; }
        void SetDefaultInkWidth(int width) { m_inkWidth = static_cast<unsigned>(width); }
        unsigned long GetDefaultAnnotatedInkColor() const { return m_annotatedInkColor; }
        void SetDefaultAnnotatedInkColor(unsigned long color) { m_annotatedInkColor = color; }
        unsigned GetDefaultAnnotatedInkWidth() const { return m_annotatedInkWidth; }
        void SetDefaultAnnotatedInkWidth(int width) {
            m_annotatedInkWidth = static_cast<unsigned>(width);
        }
        int IsAntiAliasing() const { return m_antiAliasing; }
        void SetAntiAliasing(int on) { m_antiAliasing = on; }
        int GetUpperPaneHeight() const { return m_upperPaneHeight; }
        void SetUpperPaneHeight(int height) { m_upperPaneHeight = height; }
        int GetDisplayInkOrTextForCommentedInk() const { return m_inkOrText; }
        void SetDisplayInkOrTextForCommentedInk(int choice) { m_inkOrText = choice; }

    private:
        unsigned long m_inkColor = 0;
        unsigned m_inkWidth = 0;
        unsigned long m_annotatedInkColor = 0;
        unsigned m_annotatedInkWidth = 0;
        int m_antiAliasing = 0;
        int m_upperPaneHeight = 0;
        int m_inkOrText = 0;
    };

    class CLabelsPrefs : public CScrivoPrefsBase {
    public:
        static constexpr const char* REG_MARRIN_ALT_COUNT = "Marrin Alt Count";

        // One tracked label type; its section is the labels section + "\" + name.
        class LabelType : public CScrivoPrefsBase {
        public:
            static constexpr const char* REG_INK_COLOR = "Ink Color";
            static constexpr const char* REG_INK_WIDTH = "Ink Width";
            static constexpr const char* REG_HAS_MARRIN_TEXT = "Marrin Text";
            static constexpr const char* REG_RECOGNIZE_LABEL = "Recognize";

            LabelType() = default;
            LabelType(std::string name, std::string attributeName, unsigned long inkColor,
                      unsigned inkWidth, int hasMarrinText, int recognize);
            void Default() override {}
            int ReadFromRegistry() override;
            int WriteToRegistry() override;

            std::string m_name;
            std::string m_attributeName;  // the ink library's attribute class key
            unsigned long m_inkColor = 0;
            unsigned m_inkWidth = 1;
            int m_hasMarrinText = 0;
            int m_recognize = 0;
        };

        CLabelsPrefs() { CLabelsPrefs::Default(); }
        void SetRegSection(const char* name, const char* parent) override;
        // Resets the alternative count; tracked types keep their values.
        void Default() override;
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        int GetMarrinAltCount() const { return m_marrinAltCount; }
        void SetMarrinAltCount(int count) { m_marrinAltCount = count; }

        // Label types in byte order of their names.
        int GetLabelTypeCount() const { return static_cast<int>(m_labelTypes.size()); }
        // A copy of the index-th type; throws std::out_of_range past the end.
        LabelType GetLabelType(int index) const;
        // Takes every field of the type of that name, adding it when untracked.
        // 1 when added or when its colour or width changed, else 0.
        int SetLabelType(const LabelType& type);
        // Adds a type with these defaults unless one of that name is tracked.
        void TrackLabelPref(const std::string& name, const std::string& attributeName,
                            unsigned long inkColor, unsigned inkWidth, int hasMarrinText,
                            int recognize);
        // Untracked names answer colour 0 and width 1; setters ignore them.
        unsigned long GetLabelsInkColor(const std::string& name) const;
        void SetLabelsInkColor(const std::string& name, unsigned long color);
        unsigned GetLabelsInkWidth(const std::string& name) const;
        void SetLabelsInkWidth(const std::string& name, int width);

    private:
        void PlaceType(LabelType& type) const;

        int m_marrinAltCount = 0;
        std::map<std::string, LabelType> m_labelTypes;
    };

    // Applies every default; sections stay empty until set.
    CScrivoPrefs();

    // The process-wide store, built with defaults on first use.
    static CScrivoPrefs& GetPrefs();

    using CScrivoPrefsBase::SetRegSection;
    // Places every group below REG_APP_DEFAULT.
    void SetRegSection();
    // Places every group below `root`, then reads.
    int ReadFromRegistry(const char* root);
    // Defaults first, then every stored value; answers 1.
    int ReadFromRegistry() override;
    // Writes every group as one change; answers 1.
    int WriteToRegistry() override;
    void Default() override;

    CAppPrefs& GetAppPrefs() { return m_appPrefs; }
    const CAppPrefs& GetAppPrefs() const { return m_appPrefs; }
    CFoldersPrefs& GetFoldersPrefs() { return m_foldersPrefs; }
    const CFoldersPrefs& GetFoldersPrefs() const { return m_foldersPrefs; }
    CDesktopPrefs& GetDesktopPrefs() { return m_desktopPrefs; }
    const CDesktopPrefs& GetDesktopPrefs() const { return m_desktopPrefs; }
    CDisplaySettingsPrefs& GetDisplaySettingsPrefs() { return m_displayPrefs; }
    const CDisplaySettingsPrefs& GetDisplaySettingsPrefs() const { return m_displayPrefs; }
    CLabelsPrefs& GetLabelsPrefs() { return m_labelsPrefs; }
    const CLabelsPrefs& GetLabelsPrefs() const { return m_labelsPrefs; }

private:
    void SetSections(const char* root);

    CAppPrefs m_appPrefs;
    CFoldersPrefs m_foldersPrefs;
    CDesktopPrefs m_desktopPrefs;
    CDisplaySettingsPrefs m_displayPrefs;
    CLabelsPrefs m_labelsPrefs;
};
