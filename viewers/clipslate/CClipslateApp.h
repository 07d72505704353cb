#pragma once

#include <sys/types.h>

#include <QCursor>
#include <QVariantList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus/SingleInstance.h"
#include "platform/ipc/FileLock.h"
#include "platform/ui/framework/App.h"
#include "viewers/clipslate/CClipslateDoc.h"
#include "viewers/clipslate/CMyCmdLine.h"

class CMainFrame;

// Clipslate's application: one running instance per user and data root.
// Starts take turns on the launch lock; the first holds the instance lock for
// its whole life and answers "Open" on the session bus, and every later start
// hands its source to it through that call and ends. The running instance
// opens each source in a new document window and ends with its last one.
class CClipslateApp : public zoq::platform::ui::App {
    ZOQ_UI_DECLARE_CLASS(CClipslateApp)

public:
    // This start handed its document to the running Clipslate, which took
    // it: the start succeeded (its exit status is 0).
    bool HandedOver() const { return handedOver_; }
    static constexpr const char* kLaunchLock = "Clipslate Semaphore to launch app";
    static constexpr const char* kInstanceLock = "Clipslate Shared Memory";
    static constexpr const char* kResourceLibrary = "ClipslateResources.dll";
    // Open(i mode, i padIndex, i pageIndex, i time, i plainFile, s path) -> b
    static constexpr const char* kOpenSignature = "iiiiis";

    CClipslateApp();
    ~CClipslateApp() override;

    bool initInstance() override;
    int exitInstance() override;

    // The bus name, object and method of the running instance.
    static zoq::platform::bus::InstanceName instanceName();
    // The arguments of "Open" for a source, and the source they carry.
    static QVariantList openArguments(const ClipslateSource& source);
    static std::optional<ClipslateSource> sourceOf(const QVariantList& arguments);
    // The name a document of `source` is shown under: the path of a file, else
    // the date text of the time and the pad and page.
    static std::string displayName(const ClipslateSource& source);
    // The time as the locale's long date, ", " and its time of day; empty when
    // the date cannot be formatted.
    static std::string dateText(std::int64_t time);

    // The running instance's side of "Open": opens the source when it yields ink.
    bool TakeOver(const ClipslateSource& source);

    CMainFrame* mainFrame() const;
    const CMyCmdLine& commandLine() const { return cmdLine_; }
    const ClipslateSource& record() const { return record_; }

    // Test seams: who may call "Open" (another uid stands for another user),
    // and the arguments (else the process's own).
    void setAllowedUidForTesting(uid_t uid) { allowedUid_ = uid; }
    void setArgumentsForTesting(std::vector<std::string> arguments) {
        arguments_ = std::move(arguments);
    }

    // The view's three cursors.
    const QCursor& arrowCursor() const { return arrowCursor_; }
    const QCursor& moveCursor() const { return moveCursor_; }
    const QCursor& penCursor() const { return penCursor_; }

private:
    bool OpenStartupObjects();
    void CloseStartupObjects();
    void ReleaseLaunchLock();
    bool ReadArchiveReference();
    bool HandOver();
    bool StartFirstInstance();
    void OnAppAbout();
    void OnAppExit();
    void OnFileOpen();

    QCursor arrowCursor_;
    QCursor moveCursor_;
    QCursor penCursor_;
    CMyCmdLine cmdLine_;
    ClipslateSource record_;
    std::string displayName_;
    std::optional<zoq::platform::ipc::FileLock> launchLock_;
    std::unique_ptr<zoq::platform::bus::SingleInstance> instance_;
    bool secondInstance_ = false;
    bool handedOver_ = false;
    bool startupObjectsOpen_ = false;
    uid_t allowedUid_;
    std::optional<std::vector<std::string>> arguments_;
};
