/*
 * Runs a transfer program from the tray, turning clicks, menu commands, bus signals and receiver
 * reports into actions on one window. Reports from the receiver's threads are queued to the
 * window's thread, where progress_ handles them and calls back through the private view methods
 * for icons, boxes and dispatches. Boxes run nested event loops, so forUser_ takes work that may
 * wait for the user one piece after another, and deferred_ holds bus work that arrives during a
 * dispatch. modalCount_ and attention_ count nesting and steer the tray's reactions and blinking.
 * Initialize must follow construction, because it creates the receiver.
 */
#include "quenby/app/CMainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "platform/registry/Registry.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/Dialog.h"
#include "platform/ui/framework/Guard.h"
#include "platform/ui/framework/HelpFile.h"
#include "platform/ui/framework/Menu.h"
#include "platform/ui/framework/Messages.h"
#include "platform/ui/framework/TrayIcon.h"
#include "quenby/app/CInkTypesDlg.h"
#include "quenby/app/ClockWatch.h"
#include "quenby/app/LaunchCommands.h"
#include "quenby/app/QuenbyIds.h"
#include "quenby/app/ServiceRequests.h"
#include "quenby/app/SystemError.h"

namespace ui = zoq::platform::ui;
namespace reg = zoq::platform::registry;
namespace ids = quenby::ids;

namespace {

// The fallback stands in for a missing resource, not for an empty one: a string that is found but
// empty is returned as it is.
std::string stringOr(unsigned id, std::string_view fallback) {
    bool found = false;
    std::string text = LoadResourceString(id, &found);
    return found ? text : std::string(fallback);
}

// The exit question: its text names the notepad; the check box keeps the
// answer for the next time whichever button ends it.
class CExitDlg : public ui::Dialog {
public:
    explicit CExitDlg(std::string text) : Dialog(ids::kExitDialog), text_(std::move(text)) {}

    bool onInitDialog() override {
        if (auto* label = control<QLabel>(ids::kExitText)) {
            label->setText(QString::fromStdString(text_));
        }
        return true;
    }
    void onOK() override {
        keep();
        endDialog(ui::IDOK);
    }
    void onCancel() override {
        keep();
        endDialog(ui::IDCANCEL);
    }
    bool dontAsk() const { return dontAsk_; }

private:
    // Copies the box's state into dontAsk_ before endDialog, so that the caller can ask for it
    // after doModal. A template without the check box counts as unchecked.
    void keep() {
        const auto* box = control<QCheckBox>(ids::kExitDontAsk);
        dontAsk_ = box && box->isChecked();
    }

    std::string text_;
    bool dontAsk_ = false;
};

}  // namespace

// The receiver's threads reach the window only through queued calls; a
// window already gone drops them, and a header then goes unanswered until the
// receiver stops.
class CMainWindow::ReceiverEvents : public UploadReceiverEvents {
public:
    explicit ReceiverEvents(CMainWindow& window) : window_(&window) {}

    // The receiver's thread returns at once; the answer travels later through the shared reply,
    // which the queued call keeps alive. The path is chosen on the window's thread.
    void uploadHeader(const UploadProgressInfo&, std::shared_ptr<UploadPathReply> reply) override {
        post([reply](CMainWindow& window) {
            const auto path = window.progress_.header(GetUploadsFolder());
            if (path) {
                // Announced before the reply is accepted, so that the environment knows the path
                // before the session learns where to write.
                if (window.environment_.uploadNamed) {
                    window.environment_.uploadNamed(*path);
                }
                reply->accept(*path);
            } else {
                reply->refuse();
            }
            // Only once the notepad has its answer: the drain may open a box.
            window.progress_.drain();
        });
    }
    void uploadProgress(int code, const UploadProgressInfo& info) override {
        // The info is captured by value, because the caller's reference need not outlive this
        // call.
        post([code, info](CMainWindow& window) {
            const bool dropped = code == kProgressFailed || code == kProgressFailedString ||
                                 code == kProgressRestart;
            // The environment hears of the lost file before progress_ handles the code, which may
            // lead to a box and so to a nested event loop.
            if (dropped && window.environment_.uploadDropped) {
                window.environment_.uploadDropped(info.uploadFile);
            }
            window.progress_.progress(code, info);
        });
    }
    void serviceRequest(int code) override {
        post([code](CMainWindow& window) { window.onServiceRequest(code); });
    }
    void receiverState(bool running) override {
        post([running](CMainWindow& window) { window.progress_.receiverState(running); });
    }

private:
    template <class F>
    void post(F work) {
        // Work runs in the window's thread in the order posted. The guarded pointer turns it into
        // nothing if the window is destroyed before the event loop gets there.
        QPointer<CMainWindow> window = window_;
        QMetaObject::invokeMethod(
            window_,
            [window, work] {
                if (window) {
                    work(*window);
                }
            },
            Qt::QueuedConnection);
    }

    CMainWindow* window_;
};

CMainWindow::CMainWindow(QuenbyEnvironment environment)
    : environment_(std::move(environment)),
      title_(stringOr(ids::kTitle, "ZOQ Quenby")),
      deviceName_(stringOr(ids::kDeviceName, "Notepad")),
      tray_(std::make_unique<ui::TrayIcon>(ids::kTrayIconId)),
      progress_(*this,
                [this] {
                    // receiver_ is declared after progress_ and exists just between Initialize and
                    // Shutdown, so this callback must not run while progress_ is being constructed
                    // and has to test the pointer afterwards.
                    if (receiver_) {
                        receiver_->SetReady();
                    }
                }),
      events_(std::make_unique<ReceiverEvents>(*this)),
      services_(std::make_unique<ServiceRequests>(environment_.glyphon)) {
    if (qApp != nullptr) {
        // Installed on the application object, the filter sees the events of every dialog in this
        // thread, whoever opens it.
        qApp->installEventFilter(this);
    }
    tray_->onClick = [this] { bringModalToFront(); };
    tray_->onDoubleClick = [this] { onTrayDoubleClick(); };
    tray_->onContextMenu = [this](QPoint at) { onTrayContextMenu(at); };
}

CMainWindow::~CMainWindow() {
    Shutdown();
}

// The clock watch feeds the same service queue as the notepad's requests. The receiver starts
// last, when the tray icon that its reports change is already there.
bool CMainWindow::Initialize() {
    tray_->add(title_, ui::resourceIcon(ids::kIconRunning));
    tray_->setIconId(ids::kIconRunning);
    clock_ = std::make_unique<ClockWatch>([this] { onServiceRequest(ServiceRequests::kSetClock); });
    // Before the receiver runs, so that no session is writing in the
    // Uploads folder while what earlier runs left there is looked at.
    if (environment_.dispatchKept) {
        runDispatch(environment_.dispatchKept);
    }
    receiver_ = std::make_unique<UploadReceiver>(*events_, environment_.timing);
    receiver_->Start(false);
    return true;
}

// Also called by the destructor, so it has to cope with a receiver that is gone already or was
// never made. From here on onServiceRequest drops its codes, since services_ is null.
void CMainWindow::Shutdown() {
    if (receiver_) {
        receiver_->Stop();
        receiver_.reset();
    }
    clock_.reset();
    // A request under way finishes first: its calls use the device link,
    // which ends after the window.
    services_.reset();
    ui::killTimer(this, ids::kBlinkTimer);
    tray_->remove();
}

void CMainWindow::onCommand(unsigned id) {
    switch (id) {
        case ids::kCmdToggleReceiver:
            toggleReceiver();
            break;
        case ids::kCmdReaddIcon:
            ++readds_;
            tray_->readd();
            break;
        case ids::kCmdAbout:
            aboutCommand();
            break;
        case ids::kCmdExit:
            exitCommand();
            break;
        case ids::kCmdHelp:
            helpCommand();
            break;
        case ids::kCmdInkTypes:
            inkTypesCommand();
            break;
        default:
            break;
    }
}

void CMainWindow::onTrayDoubleClick() {
    if (modalCount_ == 0) {
        // The toggle runs from the event loop after the tray's handler has returned, and is
        // dropped if the window is gone by then.
        QPointer<CMainWindow> self = this;
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) {
                    self->onCommand(ids::kCmdToggleReceiver);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    bringModalToFront();
}

void CMainWindow::onTrayContextMenu(QPoint at) {
    if (modalCount_ != 0) {
        bringModalToFront();
        return;
    }
    std::optional<ui::Menu> menu = ui::Menu::load(ids::kTrayMenu);
    std::optional<ui::Menu> popup = menu ? menu->subMenu(0) : std::nullopt;
    if (!popup) {
        return;
    }
    // The menu is loaded anew for each click, so the check mark shows the receiver's state at this
    // moment.
    popup->checkItem(ids::kCmdToggleReceiver, receiver_ && receiver_->IsRunning());
    const int toggle = popup->findItem(ids::kCmdToggleReceiver);
    // The result of findItem is used as a position in the action list, so a negative or too large
    // one must be kept away from at().
    if (toggle >= 0 && toggle < popup->qmenu()->actions().size()) {
        popup->qmenu()->setDefaultAction(popup->qmenu()->actions().at(toggle));
    }
    // With TPM_RETURNCMD the choice comes back as the return value; 0 means that the menu was
    // dismissed.
    const unsigned chosen = popup->track(ui::TPM_RIGHTBUTTON | ui::TPM_RETURNCMD, at, nullptr);
    if (chosen != 0) {
        onCommand(chosen);
    }
}

void CMainWindow::onConnectionNotification(std::uint32_t code) {
    constexpr std::uint32_t kDeviceAttached = 4103;
    // Attaching the device also restarts a receiver that the user stopped from the tray; a running
    // one is left alone.
    if (code == kDeviceAttached && receiver_ && !receiver_->IsRunning()) {
        receiver_->Start(true);
    }
}

void CMainWindow::connectionNotification(uint code, int /*param*/) {
    // The code is captured now, but whether the receiver runs is checked when the work runs, which
    // may be after a dispatch.
    runOutsideDispatch([this, code] { onConnectionNotification(code); });
}

void CMainWindow::onHandOver() {
    runOutsideDispatch([this] { onCommand(ids::kCmdReaddIcon); });
}

void CMainWindow::runOutsideDispatch(std::function<void()> work) {
    if (dispatching_) {
        deferred_.push_back(std::move(work));
        return;
    }
    work();
}

// A call made while the loop runs just queues its work and returns. If A has a box open and its
// event loop delivers B, B is appended, A finishes, and the loop of A's call then runs B.
void CMainWindow::runForUser(std::function<void()> work) {
    forUser_.push_back(std::move(work));
    if (userWorkRuns_) {
        return;  // the loop below, further up the stack, takes it in turn
    }
    userWorkRuns_ = true;
    while (!forUser_.empty()) {
        // Taken off the queue before it runs, so waitingForUser does not count the running piece,
        // and work added meanwhile lands behind what already waits.
        const std::function<void()> next = std::move(forUser_.front());
        forUser_.pop_front();
        next();
    }
    userWorkRuns_ = false;
}

void CMainWindow::onServiceRequest(int code) {
    if (services_) {
        services_->post(code);
    }
}

void CMainWindow::toggleReceiver() {
    if (!receiver_) {
        return;
    }
    if (receiver_->IsRunning()) {
        receiver_->Stop();
    } else {
        receiver_->Start(false);
    }
}

void CMainWindow::exitCommand() {
    reg::RegKey settings = reg::RegKey::create(reg::HKEY_LOCAL_MACHINE, kQuenbySettingsKey);
    const std::optional<reg::DWORD> show =
        settings ? settings.queryDword(kShowExitDialogValue) : std::nullopt;
    // A missing value asks the question just as a nonzero one does; a stored 0 alone skips it.
    if (show && *show == 0) {
        environment_.quit(0);
        return;
    }
    CExitDlg dialog(SubstitutePercentOne(LoadResourceString(ids::kExitQuestion), deviceName_));
    int result = ui::IDCANCEL;
    {
        // The inner scope lowers the modal count as soon as the dialog has ended, before the
        // setting is written or the program quits.
        const ModalScope modal(*this);
        result = dialog.doModal();
    }
    // Leaves before the setting is written: the user saw no check box, so the stored answer must
    // stay as it was.
    if (result == -1) {
        return;  // no template: the question cannot be asked
    }
    if (settings) {
        // Stored inverted, 0 for a ticked box, and also after Cancel. Ticking the box and
        // cancelling keeps the program running now, but the next exit command quits without
        // asking.
        settings.setDword(kShowExitDialogValue, dialog.dontAsk() ? 0 : 1);
    }
    if (result == ui::IDOK) {
        environment_.quit(0);
    }
}

void CMainWindow::inkTypesCommand() {
    CInkTypesDlg dialog(*this, environment_.glyphon ? environment_.glyphon() : nullptr,
                        environment_.editInkType);
    const ModalScope modal(*this);
    dialog.doModal();
}

void CMainWindow::aboutCommand() {
    ui::Dialog about(ids::kAboutDialog);
    const ModalScope modal(*this);
    about.doModal();
}

void CMainWindow::helpCommand() {
    const auto page = ui::helpTopicPath("Bwh2.chm", "Utqnby.htm");
    if (!page.empty()) {
        ui::openHelpFile(page.string());
    }
}

void CMainWindow::bringModalToFront() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

bool CMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Before the window is mapped, so that the window manager places it on
    // top; a flag set later would need the window made again.
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog->isWindow() && dialog->windowHandle() != nullptr &&
            !dialog->windowHandle()->isVisible()) {
            dialog->windowHandle()->setFlag(Qt::WindowStaysOnTopHint);
        }
    }
    return QObject::eventFilter(watched, event);
}

// Calls nest and need an EndAttention each. With two open, attention_ is 2 and the first end
// leaves 1, so the blinking goes on. The outermost call alone saves the icon; a later one could
// catch the attention icon in mid-blink and restore that.
void CMainWindow::BeginAttention() {
    if (attention_++ == 0) {
        savedIcon_ = tray_->iconId();
        ui::setTimer(this, ids::kBlinkTimer, ids::kBlinkMs, [this](unsigned) {
            tray_->setIconId(tray_->iconId() == ids::kIconAttention ? savedIcon_
                                                                    : ids::kIconAttention);
        });
    }
}

void CMainWindow::EndAttention() {
    // The test for a positive count lets an unmatched call pass without driving the counter below
    // zero, which would stop the next BeginAttention from starting the timer.
    if (attention_ > 0 && --attention_ == 0) {
        ui::killTimer(this, ids::kBlinkTimer);
        tray_->setIconId(savedIcon_);
    }
}

int CMainWindow::messageBox(std::string_view text, unsigned type, QWidget* owner) {
    // The scope outlasts the blinking, so tray clicks made while the box is open bring the box
    // forward instead of toggling the receiver or opening the menu.
    const ModalScope modal(*this);
    BeginAttention();
    const int answer = ui::messageBox(text, type, title_, owner);
    EndAttention();
    return answer;
}

void CMainWindow::ShowSystemError(std::int64_t code) {
    messageBox(SystemErrorText(code), ui::MB_ICONEXCLAMATION, nullptr);
}

void CMainWindow::setTray(const std::optional<std::string>& tip, unsigned iconId) {
    if (tip) {
        tray_->modify(&*tip, nullptr);
    }
    // The tip changes at once, but the new icon waits in savedIcon_, because the blink timer owns
    // the visible icon until EndAttention puts the saved one back.
    if (attention_ > 0) {
        savedIcon_ = iconId;  // shown again when the blinking ends
        return;
    }
    tray_->setIconId(iconId);
}

void CMainWindow::showErrorMessage(const std::string& text) {
    runForUser([this, text] { messageBox(text, ui::MB_ICONSTOP, nullptr); });
}

void CMainWindow::showSystemError(std::int64_t code) {
    runForUser([this, code] { ShowSystemError(code); });
}

void CMainWindow::dispatchUpload(const std::string& path) {
    if (environment_.dispatch) {
        // The path is copied, since the work may wait behind an open box long after the caller's
        // string is gone. Inside, the reference capture is enough because runDispatch calls its
        // work before returning.
        runForUser([this, path] { runDispatch([&] { environment_.dispatch(path); }); });
    }
}

void CMainWindow::runDispatch(const std::function<void()>& work) {
    dispatching_ = true;
    ui::runGuarded("upload dispatch", work);
    dispatching_ = false;
    // What arrived meanwhile runs from the event loop, in its order.
    while (!deferred_.empty()) {
        // Each piece is moved into its own queued call before its slot is popped, so the window's
        // later state of deferred_ does not matter to it.
        QPointer<CMainWindow> self = this;
        QMetaObject::invokeMethod(
            this,
            [self, work = std::move(deferred_.front())] {
                if (self) {
                    work();
                }
            },
            Qt::QueuedConnection);
        deferred_.pop_front();
    }
}

void CMainWindow::drainEvents() {
    // Receiver reports that are already queued can be delivered in here, so progress_ must expect
    // to be entered again while it waits for this call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
