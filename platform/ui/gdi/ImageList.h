#pragma once

#include <QColor>
#include <QImage>
#include <vector>

// An image list: pictures of one width cut from a bitmap strip, where the
// mask colour is transparent.
namespace zoq::platform::ui {

class DC;

class ImageList {
public:
    ImageList() = default;
    // Cuts `strip` into pictures `width` pixels wide (a last, narrower rest
    // is left out); pixels of `mask` become transparent. False, and an empty
    // list, for a null strip or a width below 1.
    bool create(const QImage& strip, int width, QColor mask);

    // Appends `picture` (cut or padded to the list's size; it sets the size
    // of an empty list) with the pixels of `mask` transparent; answers its
    // index, -1 for a null picture.
    int addMasked(const QImage& picture, QColor mask);

    int count() const { return static_cast<int>(images_.size()); }
    QSize imageSize() const { return size_; }
    // The picture at `index` with its transparency; null outside the list.
    QImage image(int index) const;
    // Draws picture `index` with its top-left corner at (x, y), logical units
    // of `dc`, leaving the masked pixels alone; false outside the list.
    bool draw(DC& dc, int index, int x, int y) const;

private:
    std::vector<QImage> images_;
    QSize size_;
};

}  // namespace zoq::platform::ui
