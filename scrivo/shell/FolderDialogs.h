#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "platform/ui/framework/Dialog.h"
#include "scrivo/shell/DeviceFolderMenu.h"

class CScrivoDoc;
class FolderList;
class ScrivelloFolder;

// The small modal dialogs through which the user names, opens, removes, saves
// and replaces folders and decides where new pages are filed. Each takes its
// inputs in the constructor, ends with the id of the button pressed and keeps
// what was chosen for the caller to read.

// Asks for the name of a new folder, or a folder's new name. The name is
// cleaned as the notepad would clean it (through the device automation server
// when it answers, else by the same rules here) and must name a file of the
// folders directory that no other folder has, whatever its letter case.
class CNewFolderDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 259;
    static constexpr int kNameEdit = 1014;
    static constexpr int kPrompt = 1015;
    static constexpr int kMaxNameLength = 16;

    CNewFolderDlg(std::vector<std::string> names, unsigned promptId, std::string title,
                  GlyphonSource glyphon, QWidget* parent = nullptr);

    // Renaming `name`: a new spelling of its own name is no clash.
    void SetRenamedFolder(std::string name) { renamed_ = std::move(name); }

    // The entered name, without trailing spaces.
    const std::string& GetName() const { return name_; }
    const std::string& GetUnfiledName() const { return unfiled_; }

    bool onInitDialog() override;
    void onOK() override;

    // Whether `name` may name a new folder beside `names` (see the class).
    bool IsAcceptable(const std::string& name) const;

private:
    void OnNameChanged();
    std::string CleanName(const std::string& typed) const;
    void EnableOK(bool enable);

    std::vector<std::string> names_;
    std::string prompt_;
    std::string title_;
    GlyphonSource glyphon_;
    std::string unfiled_;
    std::optional<std::string> renamed_;
    std::string name_;
    bool changing_ = false;
};

// Lists the notebooks of the folders directory that are not folders yet.
class COpenFolderDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 260;
    static constexpr int kList = 1016;
    static constexpr int kPrompt = 1015;

    COpenFolderDlg(std::vector<std::string> openNames, std::string directory,
                   QWidget* parent = nullptr);

    // The names offered, in the order shown.
    std::vector<std::string> ListNames() const;
    const std::string& GetName() const { return name_; }

    bool onInitDialog() override;

private:
    std::vector<std::string> openNames_;
    std::string directory_;
    std::string name_;
};

// Chooses one of more folders or pads than a menu shows.
class ViewFolderMore : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 3021;
    static constexpr int kList = 1085;
    static constexpr int kPrompt = 1084;

    // `pads` chooses the texts for pads, else for folders.
    ViewFolderMore(std::vector<std::string> names, bool pads, QWidget* parent = nullptr);
    const std::string& GetName() const { return name_; }

    bool onInitDialog() override;

private:
    std::vector<std::string> names_;
    bool pads_;
    std::string name_;
};

// Confirms the removal of a folder or notebook file, offering to delete its file.
class CRemoveFolderDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 261;
    static constexpr int kDeleteFile = 1017;

    CRemoveFolderDlg(std::string name, bool isFolder, QWidget* parent = nullptr);
    bool GetDeleteFile() const { return deleteFile_; }

    bool onInitDialog() override;

private:
    std::string name_;
    bool isFolder_;
    bool deleteFile_ = false;
};

// Pages name a folder that does not exist: the user picks another (or makes it).
class CFolderNotFoundDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 283;
    static constexpr int kMessage = 1050;
    static constexpr int kList = 1048;
    static constexpr int kFileByName = 1047;
    static constexpr int kNewFolder = 1049;

    CFolderNotFoundDlg(CScrivoDoc& document, const std::string& name, QWidget* parent = nullptr);
    // The chosen folder; empty when none was.
    const std::string& GetFolder() const { return folder_; }

    bool onInitDialog() override;
    void onOK() override;

private:
    void FillList();
    void OnNewFolder();
    void TakeSelection();

    CScrivoDoc& document_;
    std::string message_;
    std::string folder_;
};

// The notepad's name for the unfiled folder, else the program's own.
std::string UnfiledFolderName(const GlyphonSource& glyphon);

// The notebook pages named `pageName` are filed into: the one of that name
// (no name: the unfiled folder's), else the one the user picks in the
// folder-not-found dialog (its default-notebook button gives the default
// notebook, made when missing); empty when the user gives none.
Lumora::Handle<ScrivelloFolder> FindFilingFolder(CScrivoDoc& document, FolderList& folders,
                                                 const std::string& pageName);

// Asks whether to save a changed notebook, with yes and no for all.
class CFolderSaveDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 284;
    static constexpr int kYes = 1052;
    static constexpr int kYesToAll = 1053;
    static constexpr int kNoToAll = 1055;
    static constexpr int kNo = 7;

    explicit CFolderSaveDlg(QWidget* parent = nullptr);
    void SetText(std::string text) { text_ = std::move(text); }

    bool onInitDialog() override;

private:
    std::string text_;
};

// A new folder's notebook file exists: replace it, keep it or cancel.
class CFolderExistsDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 292;
    static constexpr int kReplace = 1060;

    explicit CFolderExistsDlg(QWidget* parent = nullptr);
    void SetText(std::string text) { text_ = std::move(text); }

    bool onInitDialog() override;

private:
    std::string text_;
};

// Puts a folder on the notepad's folder menu in place of one the user picks.
class CReplaceFolderDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 301;
    static constexpr int kMessage = 1074;
    static constexpr int kList = 1048;
    static constexpr int IDABORT = 3;

    CReplaceFolderDlg(std::string name, GlyphonSource glyphon, QWidget* parent = nullptr);

    // Reads the notepad's menu first: ends at once with IDNO when the folder
    // is on it already and with IDABORT when the menu cannot be read.
    int DoModal();

    bool HadContact() const { return contact_; }
    bool DeviceUpdated() const { return result_.deviceUpdated; }
    bool SettingsSaved() const { return result_.settingsSaved; }
    const std::string& GetDeviceFolder() const { return deviceFolder_; }

    bool onInitDialog() override;
    void onOK() override;

private:
    // 0 when the dialog is to be shown, else its end code.
    int ReadDeviceMenu();

    std::string name_;
    GlyphonSource glyphon_;
    std::vector<std::string> deviceFolders_;
    std::string deviceFolder_;
    bool contact_ = false;
    DeviceFolderReplace result_;
};

// New pages arrived for a folder: file them by page name or all into the folder.
class CProcessNewpadsDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int IDD = 311;
    static constexpr int kMessage = 1108;
    static constexpr int kFileByName = 1110;
    static constexpr int kFileAll = 1111;

    CProcessNewpadsDlg(std::int32_t pageCount, std::string pad, std::string folder);

    bool onInitDialog() override;

private:
    std::int32_t pageCount_;
    std::string pad_;
    std::string folder_;
};
