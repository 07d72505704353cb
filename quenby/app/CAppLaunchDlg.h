#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/glyphon/GlyphonClient.h"
#include "platform/ui/framework/Dialog.h"
#include "quenby/app/LaunchCommands.h"

class DialogHost;
class QListWidget;

// Asks which of an ink type's applications to start on an upload: a check
// list of the type's applications with the default one checked. OK starts
// every checked application, each on its own copy of the upload but the last.
class CAppLaunchDlg : public zoq::platform::ui::Dialog {
public:
    CAppLaunchDlg(DialogHost& host, std::shared_ptr<glyphon::IInkType> inkType,
                  std::filesystem::path uploadsFolder, std::string uploadFile, ProgramStarter start,
                  QWidget* parent = nullptr);

    bool onInitDialog() override;
    void onOK() override;

    // The list's check states (1 checked), by list row.
    const std::vector<int>& checks() const { return checks_; }
    // The width of the check column: a click inside it flips the box.
    int checkColumnWidth() const;
    // What the list tells the dialog when a box flips (notification 40).
    void onCheckChange();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fillList();
    void updateControls();
    void showCommandLine();
    void addApplication();
    void setCheck(int row, int state);
    std::string defaultName() const;
    std::string appName(int position) const;
    std::shared_ptr<glyphon::IAppInfo> app(int position) const;

    DialogHost& host_;
    std::shared_ptr<glyphon::IInkType> inkType_;
    std::filesystem::path uploadsFolder_;
    std::string uploadFile_;
    ProgramStarter start_;
    std::vector<int> checks_;
    QListWidget* list_ = nullptr;
};
