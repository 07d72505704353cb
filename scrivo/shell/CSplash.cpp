/*
 * Shows a start-up picture with three lines of text until a timer, a key, a click or a window
 * close ends it. Create decodes the bitmap and the constructor gathers the texts, so painting
 * reads neither the registry nor the account. ShowCentred must come before WaitUntilClosed,
 * because it starts the timer that ends the wait without any input. The ways of closing meet in
 * Close, which sets closed_ and hides the widget but leaves deletion to its owner.
 */
#include "scrivo/shell/CSplash.h"

#include <QEventLoop>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "platform/registry/Registry.h"
#include "platform/resources/ResourceLibrary.h"

namespace reg = zoq::platform::registry;

namespace {

constexpr const char* kProductKey = "SOFTWARE\\ZOQ\\ZOQ Scrivello Pro";
constexpr std::size_t kMaxVersionBytes = 259;  // room for 260 with the terminator
constexpr std::size_t kMaxFaceName = 32;
constexpr int kTextLeft = 8;
constexpr int kFontHeight = 9;
constexpr int kEllipsisChars = 50;
const QColor kTextColor(0xC0, 0xC0, 0xC0);

}  // namespace

std::string SplashUserName() {
    // The strings that entry points to live in this buffer, so the results are copied into a
    // std::string before it goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        const char* user = std::getenv("USER");
        return user != nullptr ? user : "";
    }
    // The account's full name is the first field of its comment.
    const std::string_view comment = found->pw_gecos != nullptr ? found->pw_gecos : "";
    // "Full Name,Room 1" gives "Full Name"; without a comma the whole comment is taken.
    const std::string_view full = comment.substr(0, comment.find(','));
    if (!full.empty()) {
        return std::string(full);
    }
    return found->pw_name != nullptr ? found->pw_name : "";
}

std::string SplashFaceName(std::string_view configured) {
    // Exactly 32 bytes are still accepted; 33 give "Arial".
    return configured.size() > kMaxFaceName ? std::string("Arial") : std::string(configured);
}

SplashTexts ReadSplashTexts() {
    SplashTexts texts;
    texts.version = "1.0";
    const reg::RegKey product =
        reg::RegKey::open(reg::HKEY_LOCAL_MACHINE, kProductKey, reg::KEY_READ);
    if (product) {
        if (auto version = product.queryString("Current Version")) {
            if (version->size() > kMaxVersionBytes) {
                version->resize(kMaxVersionBytes);
            }
            texts.version = *version;
        }
    }
    // The version doubles as the name of the subkey, so a stored "2.0" reads name and company from
    // the "2.0" key below the product.
    const reg::RegKey release = reg::RegKey::open(
        reg::HKEY_LOCAL_MACHINE, std::string(kProductKey) + "\\" + texts.version, reg::KEY_READ);
    if (!release) {
        return texts;
    }
    const auto name = release.queryString("Name");
    // Without a name the company is not read either, so a company never appears beside the
    // account's name.
    if (!name) {
        return texts;
    }
    texts.name = *name;
    texts.company = release.queryString("Company").value_or(std::string());
    return texts;
}

int SplashLineTop(int bitmapHeight, int lineHeight, int line) {
    return bitmapHeight / 6 + bitmapHeight / 2 + line * lineHeight;
}

std::unique_ptr<CSplash> CSplash::Create(unsigned bitmapId, int displayMs) {
    const auto resources = zoq::platform::currentResources();
    if (resources == nullptr) {
        return nullptr;
    }
    const auto bytes = resources->picture(bitmapId);
    QImage bitmap;
    // Null also results when the data is there but QImage cannot decode it.
    if (bytes.empty() || !bitmap.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        return nullptr;
    }
    return std::make_unique<CSplash>(Passkey(), std::move(bitmap), displayMs);
}

CSplash::CSplash(Passkey, QImage bitmap, int displayMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      bitmap_(std::move(bitmap)),
      displayMs_(displayMs) {
    const SplashTexts texts = ReadSplashTexts();
    // A fresh installation names no licensee: the user is.
    name_ = texts.name.empty() ? SplashUserName() : texts.name;
    company_ = texts.company;
    // One-pixel border on each side.
    setFixedSize(bitmap_.width() + 2, bitmap_.height() + 2);
    setWindowTitle(QString::fromStdString(zoq::platform::resourceString(kTitleString)));
    setFocusPolicy(Qt::StrongFocus);
}

void CSplash::ShowCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // A 400 × 300 bitmap on a 1920 × 1080 screen at the origin goes to (760, 390). The border
        // is left out of the sum.
        move(area.left() + (area.width() - bitmap_.width()) / 2,
             area.top() + (area.height() - bitmap_.height()) / 2);
    }
    show();
    raise();
    activateWindow();
    // A QObject timer repeats until it is killed, which Close does.
    timerId_ = startTimer(displayMs_);
}

void CSplash::WaitUntilClosed() {
    if (closed_) {
        return;
    }
    QEventLoop loop;
    QPointer<CSplash> self(this);
    // Handling an event may delete the widget, so self is tested before closed_ is read.
    // WaitForMoreEvents sleeps until something arrives, which keeps the loop from spinning.
    while (self != nullptr && !closed_) {
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

void CSplash::Close() {
    // Makes a second call harmless, for instance when a close event follows a key press.
    if (closed_) {
        return;
    }
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    closed_ = true;
    hide();
}

void CSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the size given, hence the minus one. The
    // shift that follows puts the bitmap inside the border.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.translate(1, 1);
    painter.drawImage(0, 0, bitmap_);

    QFont font(QString::fromStdString(SplashFaceName(zoq::platform::resourceString(kFaceString))));
    font.setPixelSize(kFontHeight);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    painter.setPen(kTextColor);
    const QFontMetrics metrics(font);
    // At an average character width of 5 pixels the limit is 250, and each line is elided at 250 -
    // 8 = 242.
    const int maxWidth = kEllipsisChars * metrics.averageCharWidth();
    const std::string lines[] = {zoq::platform::resourceString(kLabelString), name_, company_};
    for (int i = 0; i < 3; ++i) {
        const QString text = metrics.elidedText(QString::fromStdString(lines[i]), Qt::ElideRight,
                                                maxWidth - kTextLeft);
        const int top = SplashLineTop(bitmap_.height(), metrics.height(), i);
        // drawText takes the baseline, so the ascent is added to the top of the line.
        painter.drawText(kTextLeft, top + metrics.ascent(), text);
    }
}

void CSplash::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Cancel:
            Close();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CSplash::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CSplash::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timerId_) {
        Close();
        return;
    }
    QWidget::timerEvent(event);
}

void CSplash::closeEvent(QCloseEvent* event) {
    // Without this a close from the window system would leave closed_ false and WaitUntilClosed
    // waiting.
    Close();
    QWidget::closeEvent(event);
}
