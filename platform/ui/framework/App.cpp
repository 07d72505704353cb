/*
 * Carries a program from start-up to exit code and holds what lives that long. run() goes through
 * initInstance(), the Qt event loop and exitInstance(), with the two virtual calls wrapped in
 * runGuarded(). While the loop runs, an IdleHook watches input events and calls runIdle() before
 * the loop sleeps. Profile settings pass through a short-lived SectionKey for each call, so no
 * registry key stays open between calls.
 */
#include "platform/ui/framework/App.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/plugin/SharedLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"
#include "platform/ui/framework/CommonDialogs.h"
#include "platform/ui/framework/DocTemplate.h"
#include "platform/ui/framework/Document.h"
#include "platform/ui/framework/Frame.h"
#include "platform/ui/framework/Guard.h"

namespace zoq::platform::ui {

ZOQ_UI_IMPLEMENT_CLASS(App, CmdTarget)

namespace {
// Set by the App constructor and cleared by the destructor of the same object; instance() answers
// null outside that span.
App* theApp = nullptr;
}  // namespace

// Runs idle processing when the event loop is about to wait after input.
class App::IdleHook : public QObject {
public:
    // Filters on the application object, so events for widgets throughout the program pass through
    // eventFilter(). Destroying the hook ends both the filter and the dispatcher connection, as
    // for any QObject.
    explicit IdleHook(App& app) : app_(app) {
        QCoreApplication::instance()->installEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (pending_) {
                    // Cleared before the idle work, so that an event arriving during that work can
                    // set it again and earn another round at the next wait.
                    pending_ = false;
                    app_.runIdle();
                }
            });
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonRelease:
            case QEvent::KeyRelease:
            case QEvent::WindowActivate:
            case QEvent::Show:
                // Only marks that idle work is due; the event itself goes on to its receiver.
                // Paints and timers do not set the mark, so a wait after those alone costs no idle
                // round.
                pending_ = true;
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    App& app_;
    // Starts true, so the first wait of the loop runs idle work even before any input.
    bool pending_ = true;
};

App::App() {
    theApp = this;
}

App::~App() {
    // The window is destroyed before the templates and while the resource library is still held,
    // so its destructor can still reach both.
    mainWindow_.reset();
    templates_.clear();
    // Withdraws the process-wide library only if it is still the one loaded here; one made current
    // since then stays in place.
    if (resources_ != nullptr && zoq::platform::currentResources() == resources_) {
        zoq::platform::setCurrentResources(nullptr);
    }
    if (theApp == this) {
        theApp = nullptr;
    }
}

App* App::instance() {
    return theApp;
}

int App::exitInstance() {
    return exitCode_;
}

void App::applyPointerSettings() {
    namespace reg = zoq::platform::registry;
    const reg::RegKey mouse =
        reg::RegKey::open(reg::HKEY_CURRENT_USER, "Control Panel\\Mouse", reg::KEY_READ);
    const std::optional<std::string> text =
        mouse ? mouse.queryString("DoubleClickSpeed") : std::nullopt;
    long milliseconds = 0;
    // The value is stored as text. "500" sets 500 ms, while "0", "6000" or text without a leading
    // number leaves Qt's interval unchanged.
    if (text && std::sscanf(text->c_str(), "%ld", &milliseconds) == 1 && milliseconds > 0 &&
        milliseconds <= 5000) {
        QApplication::setDoubleClickInterval(static_cast<int>(milliseconds));
    }
}

int App::run() {
    applyPointerSettings();
    bool started = false;
    // started stays false unless initInstance() returns true, so the loop is not entered after a
    // start-up that did not complete.
    runGuarded("start-up", [&] { started = initInstance(); });
    if (!started) {
        const int code = exitInstance();
        // A failed start never reports success: an exit code of 0 turns into 1, and 3 stays 3.
        return code != 0 ? code : 1;
    }
    // The hook exists just for the loop: made after initInstance() and dropped before
    // exitInstance(), so no idle round runs against a program being taken down.
    idle_ = std::make_unique<IdleHook>(*this);
    exitCode_ = QApplication::exec();
    idle_.reset();
    // Preset with the loop's result, which remains the answer if exitInstance() does not complete.
    int code = exitCode_;
    runGuarded("shut-down", [&] { code = exitInstance(); });
    return code;
}

bool App::loadResourceLibrary(std::string_view name, std::string_view missingMessage) {
    try {
        // The member is assigned only after load() has succeeded, so a failure leaves an earlier
        // library in place.
        resources_ = std::make_shared<const zoq::platform::ResourceLibrary>(
            zoq::platform::ResourceLibrary::load(name));
    } catch (const zoq::platform::PluginError& e) {
        qWarning("resource library %.*s: %s", int(name.size()), name.data(), e.what());
        messageBox(zoq::platform::formatMessage(missingMessage, {name}), MB_OK | MB_ICONSTOP);
        return false;
    }
    zoq::platform::setCurrentResources(resources_);
    return true;
}

namespace {
namespace reg = zoq::platform::registry;

// An open settings key; closes itself.
class SectionKey {
public:
    // Reading opens an existing key; writing passes create, which also makes a missing one. With
    // registry key K, profile P and section S the path is Software\K\P\S.
    SectionKey(const App& app, std::string_view section, bool create) {
        std::string path = "Software\\" + app.registryKey() + "\\" + app.profileName() + "\\";
        path.append(section);
        const reg::LSTATUS status = create
                                        ? reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, path, &key_)
                                        : reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, path, &key_);
        if (status != reg::ERROR_SUCCESS) {
            // Null marks failure for the callers' get() checks and keeps the destructor from
            // closing a key that was not opened.
            key_ = nullptr;
        }
    }
    ~SectionKey() {
        if (key_ != nullptr) {
            reg::RegCloseKey(key_);
        }
    }
    SectionKey(const SectionKey&) = delete;
    SectionKey& operator=(const SectionKey&) = delete;
    reg::HKEY get() const { return key_; }

private:
    reg::HKEY key_ = nullptr;
};
}  // namespace

int App::getProfileInt(std::string_view section, std::string_view entry, int defaultValue) const {
    const SectionKey key(*this, section, false);
    reg::DWORD type = 0;
    reg::DWORD value = 0;
    reg::DWORD size = sizeof value;
    if (key.get() == nullptr ||
        reg::RegQueryValueEx(key.get(), entry, &type, reinterpret_cast<reg::BYTE*>(&value),
                             &size) != reg::ERROR_SUCCESS ||
        type != reg::REG_DWORD || size != sizeof value) {
        return defaultValue;
    }
    return static_cast<int>(value);
}

bool App::writeProfileInt(std::string_view section, std::string_view entry, int value) {
    const SectionKey key(*this, section, true);
    // Negative numbers survive the round trip: -1 is stored as 0xFFFFFFFF and getProfileInt()
    // casts it back to -1.
    const auto stored = static_cast<reg::DWORD>(value);
    return key.get() != nullptr && reg::RegSetValueEx(key.get(), entry, reg::REG_DWORD,
                                                      reinterpret_cast<const reg::BYTE*>(&stored),
                                                      sizeof stored) == reg::ERROR_SUCCESS;
}

std::string App::getProfileString(std::string_view section, std::string_view entry,
                                  std::string_view defaultValue) const {
    const SectionKey key(*this, section, false);
    reg::DWORD type = 0;
    // The first query passes no buffer and learns the type and byte count; the second fetches the
    // text into a buffer of that size. Failure of either gives the default.
    reg::DWORD size = 0;
    if (key.get() == nullptr ||
        reg::RegQueryValueEx(key.get(), entry, &type, nullptr, &size) != reg::ERROR_SUCCESS ||
        type != reg::REG_SZ) {
        return std::string(defaultValue);
    }
    std::string value(size, '\0');
    if (reg::RegQueryValueEx(key.get(), entry, &type, reinterpret_cast<reg::BYTE*>(value.data()),
                             &size) != reg::ERROR_SUCCESS) {
        return std::string(defaultValue);
    }
    value.resize(std::min<std::size_t>(size, value.size()));
    // The stored byte count includes the terminator, so "abc" arrives as 4 bytes and is cut to 3
    // here.
    while (!value.empty() && value.back() == '\0') {
        value.pop_back();
    }
    return value;
}

bool App::writeProfileString(std::string_view section, std::string_view entry,
                             std::string_view value) {
    const SectionKey key(*this, section, true);
    // A string_view need not end in a zero byte; the copy supplies the one that size() + 1
    // includes below.
    const std::string stored(value);
    return key.get() != nullptr &&
           reg::RegSetValueEx(key.get(), entry, reg::REG_SZ,
                              reinterpret_cast<const reg::BYTE*>(stored.c_str()),
                              reg::DWORD(stored.size() + 1)) == reg::ERROR_SUCCESS;
}

void App::setMainWindow(std::unique_ptr<QWidget> window) {
    mainWindow_ = std::move(window);
}

void App::destroyMainWindow() {
    mainWindow_.reset();
}

void App::addDocTemplate(std::unique_ptr<DocTemplate> docTemplate) {
    templates_.push_back(std::move(docTemplate));
}

DocTemplate* App::firstDocTemplate() const {
    return templates_.empty() ? nullptr : templates_.front().get();
}

void App::addToRecentFileList(std::string_view path) {
    constexpr std::size_t kMaxRecentFiles = 4;
    // Paths are compared exactly, so a different spelling is a separate entry. From A, B, C, D,
    // adding C gives C, A, B, D; adding E instead gives E, A, B, C and drops D.
    std::erase(recentFiles_, std::string(path));
    recentFiles_.insert(recentFiles_.begin(), std::string(path));
    if (recentFiles_.size() > kMaxRecentFiles) {
        recentFiles_.resize(kMaxRecentFiles);
    }
}

bool App::saveAllModified() {
    for (const auto& docTemplate : templates_) {
        for (const auto& document : docTemplate->documents()) {
            if (!document->saveModified()) {
                // The first refusal ends the round; later documents are not asked, and earlier
                // ones keep whatever saving they have done.
                return false;
            }
        }
    }
    return true;
}

void App::quit(int code) {
    // Set at once, so exitCode() and the base exitInstance() see the code even before the loop
    // ends.
    exitCode_ = code;
    // Posted, so that a quit during start-up ends the loop as soon as it runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
        Qt::QueuedConnection);
}

bool App::onIdle(int) {
    // The cast gives null without a main window or with one that is not an MdiFrame, and then
    // there is nothing to update.
    if (auto* frame = dynamic_cast<MdiFrame*>(mainWindow_.get())) {
        frame->updateControlBars();
    }
    return false;
}

void App::runIdle() {
    // The cap keeps an onIdle() that always asks for more from holding up the loop: it gets counts
    // 0 to 7, then the loop may wait.
    for (int count = 0; count < 8; ++count) {
        // Reset each round, so a call that does not complete ends the idle run.
        bool more = false;
        runGuarded("idle", [&] { more = onIdle(count); });
        if (!more) {
            break;
        }
    }
}

WaitCursor::WaitCursor() {
    // Qt stacks override cursors, so nested WaitCursor objects work: each destructor pops one
    // entry, and the normal cursor returns after the outermost.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

}  // namespace zoq::platform::ui
