#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/framework/Dialog.h"

class DialogHost;

// Offers an upload of an ink type nobody registered: append it to the
// archive (once), or save it as an ink file (as often as wanted). Only
// Cancel closes it.
class CUnknownInkDlg : public zoq::platform::ui::Dialog {
public:
    using Append = std::function<void(const std::string& file)>;

    CUnknownInkDlg(DialogHost& host, std::string uploadFile, std::string typeName, Append append,
                   QWidget* parent = nullptr);

    bool onInitDialog() override;
    void onOK() override {}  // Enter must not close it

    // Copies the upload over `target`; an old file survives a failed copy.
    // 0, or the errno value of the failure.
    static int SaveUploadAs(const std::string& uploadFile, const std::string& target);

private:
    void addToArchive();
    void saveAs();

    DialogHost& host_;
    std::string uploadFile_;
    std::string typeName_;
    Append append_;
};
