#pragma once

#include <memory>
#include <string>

#include "device/glyphon/GlyphonClient.h"
#include "platform/ui/framework/Dialog.h"

class DialogHost;

// Registers one application (a name and a command line) for an ink type, or
// changes an existing application's command line. It stores nothing: after
// IDOK the caller reads the trimmed entries.
class CEditInkAppDlg : public zoq::platform::ui::Dialog {
public:
    CEditInkAppDlg(DialogHost& host, QWidget* parent = nullptr);

    std::string name;
    std::string commandLine;
    std::string inkTypeName;
    std::shared_ptr<glyphon::IInkType> inkType;

    bool onInitDialog() override;
    void onOK() override;

private:
    void browse();

    DialogHost& host_;
    bool isNew_ = true;
};
