// The other processes of the end-to-end tests.
//
//   TransferRig receive [--stall]
//     What the transfer program does with the notepad's ink: a client of the
//     link whose receiver takes uploads into "<data root>/Uploads", appends
//     each whole one to the archive's active pad (made when there is none)
//     and serves the archive on the session bus. It reports "ready", then per
//     upload "header PATH", "progress CODE" and "appended RESULT", and ends
//     when its stdin closes. Before it takes any, it removes what a session
//     killed mid-upload left in that folder. With --stall the receiver stops answering once
//     the first block of an upload is stored, so that a test can kill it in
//     the middle of the upload however fast the link is.
//   TransferRig dump NOTEBOOK OUT
//     Opens the notebook as a program starting afresh would and writes every
//     page's ink digest to OUT; prints "pages N", or "unreadable" and exits 1.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "device/kxconnect/KxConnection.h"
#include "lumcore/files/CachedPageSet.h"
#include "lumcore/io/FileStorage.h"
#include "platform/paths/Paths.h"
#include "quenby/archive/Application.h"
#include "quenby/archive/PadArchive.h"
#include "quenby/archive/PadFileEditor.h"
#include "quenby/bus/QuenbyService.h"
#include "quenby/receiver/UnfinishedUploads.h"
#include "quenby/receiver/UploadReceiver.h"
#include "scrivo/endtoend/tests/InkDigest.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Runs `call` on the program's main thread, where the archive is served.
template <class F>
void onMainThread(F&& call) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(call),
                              Qt::QueuedConnection);
}

class Rig : public UploadReceiverEvents {
public:
    Rig(std::shared_ptr<CPadArchive> archive, std::filesystem::path uploads, bool stall)
        : archive_(std::move(archive)), uploads_(std::move(uploads)), stall_(stall) {}

    void setReceiver(UploadReceiver* receiver) { receiver_ = receiver; }

    void uploadHeader(const UploadProgressInfo&, std::shared_ptr<UploadPathReply> reply) override {
        const std::string path = (uploads_ / ("upload-" + std::to_string(getpid()) + "-" +
                                              std::to_string(++count_) + ".qbu"))
                                     .string();
        say("header " + path);
        reply->accept(path);
    }
    void uploadProgress(int code, const UploadProgressInfo& info) override {
        say("progress " + std::to_string(code));
        if (stall_ && code == kProgressBlockStored) {
            // The session thread waits here until the test kills the program.
            while (true) {
                pause();
            }
        }
        if (code == kProgressComplete) {
            const std::string path = info.uploadFile;
            onMainThread([this, path] {
                say("appended " + std::to_string(archive_->AppendUploadToPad(path)));
                receiver_->SetReady();
            });
        } else if (code < 0) {
            receiver_->SetReady();
        }
    }
    void serviceRequest(int) override {}
    void receiverState(bool) override {}

private:
    std::shared_ptr<CPadArchive> archive_;
    std::filesystem::path uploads_;
    bool stall_;
    UploadReceiver* receiver_ = nullptr;
    int count_ = 0;
};

int receive(int argc, char** argv, bool stall) {
    QCoreApplication app(argc, argv);
    QDBusConnection connection = QDBusConnection::sessionBus();
    auto services = std::make_shared<ArchiveServices>();
    QuenbyService::connectServices(*services, connection);
    zoq::platform::com::HRESULT hr = 0;
    const std::shared_ptr<CApplication> application = CApplication::Create(services, &hr);
    std::shared_ptr<CPadArchive> archive;
    if (!application || application->get_Archive(&archive) != 0 || !archive) {
        say("no archive");
        return 1;
    }
    std::shared_ptr<CPadInfo> active;
    if ((archive->get_ActivePad(&active) != 0 || !active) &&
        !archive->CreatePad(std::time(nullptr), true)) {
        say("no pad");
        return 1;
    }
    QuenbyService service(application, connection);
    if (!service.start()) {
        say("no bus");
        return 1;
    }
    const std::filesystem::path uploads = zoq::platform::paths::dataRoot() / "Uploads";
    std::filesystem::create_directories(uploads);
    RemoveUnfinishedUploads(uploads);
    if (KxStartup() != 0) {
        say("no link");
        return 1;
    }
    Rig rig(archive, uploads, stall);
    auto receiver = std::make_unique<UploadReceiver>(rig);
    rig.setReceiver(receiver.get());
    if (!receiver->Start(false)) {
        say("no receiver");
        return 1;
    }
    receiver->SetReady();
    // The test ends us by closing stdin.
    std::thread([] {
        char buffer[64];
        while (read(0, buffer, sizeof buffer) > 0) {
        }
        onMainThread([] { QCoreApplication::quit(); });
    }).detach();
    say("ready");
    const int result = app.exec();
    receiver.reset();
    KxShutdown();
    return result;
}

int dump(const std::string& notebook, const std::string& out) {
    try {
        Lumora::FileStorage storage(notebook);
        Lumora::CachedPageSet pages(storage, nullptr);
        std::ofstream text(out, std::ios::binary);
        for (std::int32_t i = 0; i < pages.pageCount(); ++i) {
            text << "page " << i << "\n" << endtoend::inkDigest(pages.pageAt(i));
        }
        say("pages " + std::to_string(pages.pageCount()));
        return 0;
    } catch (const std::exception&) {
        say("unreadable");
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "receive") {
        return receive(argc, argv, argc > 2 && std::string(argv[2]) == "--stall");
    }
    if (mode == "dump" && argc == 4) {
        return dump(argv[2], argv[3]);
    }
    say("usage: TransferRig receive [--stall] | dump NOTEBOOK OUT");
    return 2;
}
