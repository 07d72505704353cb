#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QMimeData;
class QWidget;

// Clipboard and drag and drop with named formats. A format name
// ("QVCF_Scribbles") is used as the MIME type as it stands, so every program
// of the suite finds the others' data under the same name. Data read back is
// a copy of bytes another process may have written: callers treat it as
// untrusted input.
namespace zoq::platform::ui {

enum : int { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };
enum : unsigned { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8 };

// The data offered for a copy or a drag: bytes per named format, and a bitmap.
class DataSource {
public:
    void cacheData(std::string_view format, QByteArray bytes);
    void cacheImage(QImage image) { image_ = std::move(image); }
    bool empty() const { return formats_.empty() && image_.isNull(); }
    std::unique_ptr<QMimeData> toMimeData() const;

private:
    std::map<std::string, QByteArray, std::less<>> formats_;
    QImage image_;
};

// Puts the data on the clipboard, replacing what was there.
void setClipboard(const DataSource& source);
bool isClipboardFormatAvailable(std::string_view format);
std::optional<QByteArray> clipboardData(std::string_view format);
std::optional<QImage> clipboardImage();

// Reads what a drag carries.
class DataObject {
public:
    explicit DataObject(const QMimeData* data) : data_(data) {}
    bool isDataAvailable(std::string_view format) const;
    std::optional<QByteArray> data(std::string_view format) const;

private:
    const QMimeData* data_;
};

// Starts a drag from `source` and answers the effect the drop target chose.
int doDragDrop(QWidget* source, const DataSource& data, int allowedEffects);

// Makes `widget` a drop target; the callbacks get the data, the key state
// (MK_ flags) and the point in widget coordinates, and answer a drop effect
// (or, for the drop, whether it was taken). Callbacks run guarded.
struct DropTarget {
    std::function<int(const DataObject&, unsigned keys, QPoint)> dragEnter;
    std::function<int(const DataObject&, unsigned keys, QPoint)> dragOver;
    std::function<void()> dragLeave;
    std::function<bool(const DataObject&, int effect, QPoint)> drop;
};
void registerDropTarget(QWidget* widget, DropTarget target);

}  // namespace zoq::platform::ui
