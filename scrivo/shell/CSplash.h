#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

// The start-up picture: a bitmap from the resource library with a label and
// the product's name and company painted over it. It closes by itself after
// three seconds, or at once on Esc, Enter, Space, Cancel or a left click.
// Qt widgets live on one thread, so start-up waits for it in a local event
// loop (WaitUntilClosed) instead of on a thread of its own.
class CSplash : public QWidget {
public:
    static constexpr unsigned kBitmap = 285;
    static constexpr int kDisplayMs = 3000;
    static constexpr unsigned kLabelString = 2006;
    static constexpr unsigned kFaceString = 2005;
    static constexpr unsigned kTitleString = 128;

    // Null when the resource library has no such bitmap: then there is no
    // splash and nothing to wait for.
    static std::unique_ptr<CSplash> Create(unsigned bitmapId = kBitmap, int displayMs = kDisplayMs);

    // Centred on the primary screen, on top, shown at once, timer running.
    void ShowCentred();
    // Returns once the splash has closed (at once when it already has).
    void WaitUntilClosed();
    bool IsClosed() const { return closed_; }
    void Close();

    const std::string& Name() const { return name_; }
    const std::string& Company() const { return company_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:
    // Construction goes through Create.
    struct Passkey {
        explicit Passkey() = default;
    };
    CSplash(Passkey, QImage bitmap, int displayMs);

private:
    QImage bitmap_;
    std::string name_;
    std::string company_;
    int displayMs_;
    int timerId_ = 0;
    bool closed_ = false;
};

// The font face for the splash texts: `configured`, or "Arial" when it is
// longer than 32 characters (a face name has room for 32).
std::string SplashFaceName(std::string_view configured);

// Name and company of the product from the machine's registry; a missing key
// or value leaves the rest empty, a missing version reads the "1.0" key.
struct SplashTexts {
    std::string version;
    std::string name;
    std::string company;
};
SplashTexts ReadSplashTexts();

// Who the splash names when the installation names nobody: the account's
// full name, else its login name.
std::string SplashUserName();

// Top of text line `line` (from 0) over a bitmap of `bitmapHeight`.
int SplashLineTop(int bitmapHeight, int lineHeight, int line);
