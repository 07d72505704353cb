#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace Lumora {

// Text for the document writers, with numbers always in the "C" conventions
// (decimal ints; floats with six significant digits, '.' as the point and no
// grouping) whatever the process locale or the target stream's locale.
class TextBuffer {
public:
    TextBuffer& operator<<(std::string_view text) {
        text_.append(text);
        return *this;
    }
    TextBuffer& operator<<(const char* text) { return *this << std::string_view(text); }
    TextBuffer& operator<<(int value);
    TextBuffer& operator<<(long value);
    // Six significant digits, as printf's "%g".
    TextBuffer& operator<<(double value);
    TextBuffer& operator<<(float value) { return *this << static_cast<double>(value); }

    const std::string& str() const { return text_; }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    // Writes the text to the stream and empties the buffer.
    void writeTo(std::ostream& out);

private:
    std::string text_;
};

// A float-to-int conversion that cannot overflow: values beyond int's range
// stop at its ends, NaN becomes 0. Ink coordinates and widths come from files.
int saturatedInt(double value);

}  // namespace Lumora
