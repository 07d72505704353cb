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

        unsigned GetUndoLevels() const { return undoLevels_; }
        void SetUndoLevels(unsigned levels) { undoLevels_ = levels; }
        unsigned long GetAutoSaveInterval() const { return autoSaveInterval_; }
        void SetAutoSaveInterval(unsigned long seconds) { autoSaveInterval_ = seconds; }

    private:
        unsigned undoLevels_ = 0;
        unsigned long autoSaveInterval_ = 0;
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

        std::string GetFolderDirectory() const { return folderDir_; }
        void SetFolderDirectory(const char* directory) { folderDir_ = directory ? directory : ""; }
        std::string GetInkCacheDir() const { return inkCacheDir_; }
        std::string GetFolderExtension() const { return folderExt_; }
        void SetFolderExtension(const char* extension) { folderExt_ = extension ? extension : ""; }
        unsigned long GetMaxTNCacheCount() const { return maxTNCacheCount_; }
        void SetMaxTNCacheCount(int count) { maxTNCacheCount_ = static_cast<unsigned>(count); }
        // Run-time only: set when the thumbnail cache must be rebuilt.
        int EraseTNCache() const { return eraseTNCache_; }
        void EraseTNCache(int erase) { eraseTNCache_ = erase; }

        int GetFolderCount() const { return static_cast<int>(folders_.size()); }
        // Throws std::out_of_range for an index outside the list.
        std::string GetFolder(int index) { return folders_.at(static_cast<size_t>(index)); }
        int GetFileCount() const { return static_cast<int>(files_.size()); }
        std::string GetFile(int index) { return files_.at(static_cast<size_t>(index)); }
        // Each edit writes the group at once.
        void AddFolder(const char* path);
        void RemoveFolder(const char* path);
        void AddFile(const char* path);
        void RemoveFile(const char* path);

    private:
        void ReadList(const char* countName, const char* prefix, std::vector<std::string>& list);
        void WriteList(const char* countName, const char* prefix,
                       const std::vector<std::string>& list);

        std::string folderDir_;
        std::string inkCacheDir_;
        unsigned long maxTNCacheCount_ = 0;
        int eraseTNCache_ = 0;
        std::string folderExt_;
        std::vector<std::string> folders_;
        std::vector<std::string> files_;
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

        int IsAutoAcceptAll() const { return autoAcceptAll_; }
        void SetAutoAcceptAll(int accept) { autoAcceptAll_ = accept; }
        int GetUploadViewIndex() const { return uploadViewIndex_; }
        void SetUploadViewIndex(int index) { uploadViewIndex_ = index; }
        std::string GetActivePad() const { return activePad_; }
        void SetActivePad(const char* pad) { activePad_ = pad ? pad : ""; }
        long GetLastRefresh() const { return lastRefresh_; }
        void SetLastRefresh(long refresh) { lastRefresh_ = refresh; }

    private:
        int autoAcceptAll_ = 0;
        int uploadViewIndex_ = 0;
        std::string activePad_;
        long lastRefresh_ = 0;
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
        unsigned long GetDefaultInkColor() const { return inkColor_; }
        void SetDefaultInkColor(unsigned long color) { inkColor_ = color; }
        unsigned GetDefaultInkWidth() const { return inkWidth_; }
        void SetDefaultInkWidth(int width) { inkWidth_ = static_cast<unsigned>(width); }
        unsigned long GetDefaultAnnotatedInkColor() const { return annotatedInkColor_; }
        void SetDefaultAnnotatedInkColor(unsigned long color) { annotatedInkColor_ = color; }
        unsigned GetDefaultAnnotatedInkWidth() const { return annotatedInkWidth_; }
        void SetDefaultAnnotatedInkWidth(int width) {
            annotatedInkWidth_ = static_cast<unsigned>(width);
        }
        int IsAntiAliasing() const { return antiAliasing_; }
        void SetAntiAliasing(int on) { antiAliasing_ = on; }
        int GetUpperPaneHeight() const { return upperPaneHeight_; }
        void SetUpperPaneHeight(int height) { upperPaneHeight_ = height; }
        int GetDisplayInkOrTextForCommentedInk() const { return inkOrText_; }
        void SetDisplayInkOrTextForCommentedInk(int choice) { inkOrText_ = choice; }

    private:
        unsigned long inkColor_ = 0;
        unsigned inkWidth_ = 0;
        unsigned long annotatedInkColor_ = 0;
        unsigned annotatedInkWidth_ = 0;
        int antiAliasing_ = 0;
        int upperPaneHeight_ = 0;
        int inkOrText_ = 0;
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

            // Public fields without accessors: the preference pages and the main
            // program read and change them directly.
            std::string name;
            std::string attributeName;  // the ink library's attribute class key
            unsigned long inkColor = 0;
            unsigned inkWidth = 1;
            int hasMarrinText = 0;
            int recognize = 0;
        };

        CLabelsPrefs() { CLabelsPrefs::Default(); }
        void SetRegSection(const char* name, const char* parent) override;
        // Resets the alternative count; tracked types keep their values.
        void Default() override;
        int ReadFromRegistry() override;
        int WriteToRegistry() override;

        int GetMarrinAltCount() const { return marrinAltCount_; }
        void SetMarrinAltCount(int count) { marrinAltCount_ = count; }

        // Label types in byte order of their names.
        int GetLabelTypeCount() const { return static_cast<int>(labelTypes_.size()); }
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

        int marrinAltCount_ = 0;
        std::map<std::string, LabelType> labelTypes_;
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

    CAppPrefs& GetAppPrefs() { return appPrefs_; }
    const CAppPrefs& GetAppPrefs() const { return appPrefs_; }
    CFoldersPrefs& GetFoldersPrefs() { return foldersPrefs_; }
    const CFoldersPrefs& GetFoldersPrefs() const { return foldersPrefs_; }
    CDesktopPrefs& GetDesktopPrefs() { return desktopPrefs_; }
    const CDesktopPrefs& GetDesktopPrefs() const { return desktopPrefs_; }
    CDisplaySettingsPrefs& GetDisplaySettingsPrefs() { return displayPrefs_; }
    const CDisplaySettingsPrefs& GetDisplaySettingsPrefs() const { return displayPrefs_; }
    CLabelsPrefs& GetLabelsPrefs() { return labelsPrefs_; }
    const CLabelsPrefs& GetLabelsPrefs() const { return labelsPrefs_; }

private:
    void SetSections(const char* root);

    CAppPrefs appPrefs_;
    CFoldersPrefs foldersPrefs_;
    CDesktopPrefs desktopPrefs_;
    CDisplaySettingsPrefs displayPrefs_;
    CLabelsPrefs labelsPrefs_;
};
