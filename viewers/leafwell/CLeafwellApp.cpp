#include "viewers/leafwell/CLeafwellApp.h"

#include <QCoreApplication>
#include <QWidget>

#include "platform/bus/SingleInstance.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Messages.h"
#include "scrivo/shell/CInkCmdLineInfo.h"
#include "scrivo/shell/CInkDocTemplate.h"
#include "scrivo/shell/NavigationClasses.h"
#include "scrivo/shell/ShellText.h"
#include "scrivo/uimodel/UIModel.h"
#include "scrivo/views/CInkPageFrame.h"
#include "scrivo/views/CThumbnailView.h"
#include "viewers/leafwell/CLeafwellDoc.h"
#include "viewers/leafwell/CMainFrame.h"
#include "viewers/leafwell/CTNFrame.h"

namespace ui = zoq::platform::ui;
namespace bus = zoq::platform::bus;

ZOQ_UI_IMPLEMENT_CREATABLE(CLeafwellApp, CInkApp)

namespace {

bus::InstanceName instanceName() {
    return bus::InstanceName{
        CLeafwellApp::kInstanceLock, QString::fromLatin1(CLeafwellApp::kBusName),
        QString::fromLatin1(CLeafwellApp::kObjectPath), QStringLiteral("HandOver")};
}

bool namesFileWithoutPad(const CInkCmdLineInfo& info) {
    return !info.GetFileName().empty() && (info.m_nFlags & CInkCmdLineInfo::kPad) == 0;
}

}  // namespace

CLeafwellApp::CLeafwellApp() {
    // The shortcut bar makes its bars and pad trees by class name.
    RegisterNavigationClasses();
    RegisterPageFrameClasses();
    ui::RuntimeClass::registerClass(CLeafwellDoc::classObject);
    ui::RuntimeClass::registerClass(CTNFrame::classObject);
    onCommand(kExitCommand, [this] {
        if (QWidget* main = mainWindow()) {
            main->close();
        }
    });
}

CLeafwellApp::~CLeafwellApp() {
    // The entities read the document's lists, which go with the application.
    UIModel::instance().clear();
}

// --- single instance ------------------------------------------------------------

bool CLeafwellApp::IsAnotherInstanceRunning() {
    // The lock is held but nobody answers (its holder hangs or has not
    // published): this start runs on as a further instance.
    handedOver_ = ClaimInstance(instanceName()) == InstanceClaim::HandedOver;
    return handedOver_;
}

// --- settings, template and main frame ---------------------------------------------

bool CLeafwellApp::LoadSettings() {
    // The viewer keeps no settings; only its name comes from the resources.
    QCoreApplication::setApplicationName(
        QString::fromStdString(zoq::platform::resourceString(kAppTitle)));
    return true;
}

std::unique_ptr<ui::DocTemplate> CLeafwellApp::CreateDocTemplate() {
    return std::make_unique<CInkDocTemplate>(kTemplateResource, CLeafwellDoc::classObject,
                                             CTNFrame::classObject, CThumbnailView::classObject);
}

std::unique_ptr<CInkAppFrame> CLeafwellApp::CreateMainFrame() {
    auto frame = std::make_unique<CMainFrame>();
    if (!frame->LoadFrame(kMainResource)) {
        return nullptr;
    }
    return frame;
}

bool CLeafwellApp::PrepareTemplate(ui::CommandLineInfo& info, ui::DocTemplate& docTemplate) {
    auto* inkTemplate = dynamic_cast<CInkDocTemplate*>(&docTemplate);
    auto* inkInfo = dynamic_cast<CInkCmdLineInfo*>(&info);
    if (inkTemplate == nullptr || inkInfo == nullptr) {
        return true;
    }
    if (namesFileWithoutPad(*inkInfo) ||
        (inkInfo->m_nFlags & (CInkCmdLineInfo::kPage | CInkCmdLineInfo::kTime)) != 0) {
        inkTemplate->SetFrameAndViewClass(&CInkPageFrame::classObject, &CInkPageView::classObject);
    }
    return true;
}

// --- acting on a command line ------------------------------------------------------

bool CLeafwellApp::ActOnCommandLine(ui::CommandLineInfo& info, CInkAppDoc& document) {
    auto* inkInfo = dynamic_cast<CInkCmdLineInfo*>(&info);
    auto* leafwell = dynamic_cast<CLeafwellDoc*>(&document);
    if (inkInfo == nullptr || leafwell == nullptr) {
        return true;
    }
    if (namesFileWithoutPad(*inkInfo)) {
        // The viewer opens no files; at start-up this ends the program.
        ui::messageBox(zoq::platform::resourceString(kFileRefusedMessage), ui::MB_OK);
        return false;
    }
    try {
        if ((inkInfo->m_nFlags & CInkCmdLineInfo::kPad) != 0) {
            ActOnPad(*inkInfo, *leafwell, CMainFrame::kShowPadCommand);
        }
    } catch (const std::exception&) {
        // A pad the archive cannot answer for opens nothing more.
    }
    MarkCommandLineActed();
    return true;
}
