#pragma once

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>

#include "lumcore/model/Page.h"
#include "lumcore/model/PageSet.h"
#include "lumcore/model/Scribble.h"

// Ink for the tests: scribbles of one stroke through given points (cm), with
// an optional display attribute, and ink files holding them.
namespace clipslate::test {

using Points = std::vector<std::pair<float, float>>;

// A display width of 0 leaves the scribble without a display attribute.
Lumora::Scribble scribble(const Points& points, int width = 0, std::uint8_t red = 0,
                          std::uint8_t green = 0, std::uint8_t blue = 0);
Lumora::Page page(std::initializer_list<Lumora::Scribble> scribbles);
// A page of handwriting-like ink: five lines of joined loops in black,
// blue and red, pens 1 to 4 pixels wide, as a notepad page looks.
Lumora::Page handwriting();
// Writes the pages as a format-11 ink file.
void writeInkFile(const std::filesystem::path& file, const std::vector<Lumora::Page>& pages);

}  // namespace clipslate::test

namespace clipslate::test {
// Makes Clipslate's own resource library the current one.
void useClipslateResources();
}  // namespace clipslate::test
