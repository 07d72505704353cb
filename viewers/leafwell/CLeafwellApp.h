#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/framework/DocTemplate.h"
#include "scrivo/shell/CInkApp.h"
#include "scrivo/shell/CInkAppFrame.h"

// The notebook viewer: one instance per user over the transfer program's
// archive, read-only. Its command line selects a pad ("/pad n") and opens a
// page of it ("/page p") or the page written at a time ("/time t"); a later
// start hands its arguments to the running window.
class CLeafwellApp : public CInkApp {
    ZOQ_UI_DECLARE_CLASS(CLeafwellApp)

public:
    static constexpr const char* kResourceLibrary = "LeafwellRes.dll";
    static constexpr const char* kInstanceLock = "ZOQ Leafwell Mutex";
    static constexpr const char* kBusName = "com.zoq.Leafwell";
    static constexpr const char* kObjectPath = "/com/zoq/Leafwell";
    static constexpr unsigned kMainResource = 128;
    static constexpr unsigned kTemplateResource = 129;
    static constexpr unsigned kAppTitle = 57344;
    static constexpr unsigned kCommandLineMessage = 2500;
    static constexpr unsigned kFileRefusedMessage = 2597;
    static constexpr unsigned kExitCommand = 57665;

    CLeafwellApp();
    ~CLeafwellApp() override;

    const char* GetResourceLibraryName() override { return kResourceLibrary; }
    bool IsAnotherInstanceRunning() override;
    bool LoadSettings() override;
    std::unique_ptr<zoq::platform::ui::DocTemplate> CreateDocTemplate() override;
    std::unique_ptr<CInkAppFrame> CreateMainFrame() override;
    bool PrepareTemplate(zoq::platform::ui::CommandLineInfo& info,
                         zoq::platform::ui::DocTemplate& docTemplate) override;
    bool ActOnCommandLine(zoq::platform::ui::CommandLineInfo& info, CInkAppDoc& document) override;

    // Whether this start handed its command line to the running instance
    // (and so ends without a window of its own).
    bool HandedOver() const { return handedOver_; }

private:
    bool handedOver_ = false;
};
