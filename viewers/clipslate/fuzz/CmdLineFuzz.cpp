// Clipslate's command line and the arguments of a hand-over: any tokens, any
// six values with any path bytes.
#include <QVariantList>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "viewers/clipslate/CClipslateApp.h"
#include "viewers/clipslate/CMyCmdLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Tokens split at NUL bytes, as the program's argument vector comes.
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            arguments.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    CMyCmdLine line;
    zoq::platform::ui::parseCommandLine(line, arguments);

    // Six values: five integers from the first bytes, the rest as the path;
    // the first byte also decides whether one of them has the wrong type.
    std::int32_t numbers[5] = {};
    std::memcpy(numbers, data, std::min(size, sizeof numbers));
    const std::size_t used = std::min(size, sizeof numbers);
    QVariantList values;
    for (const std::int32_t n : numbers) {
        values << n;
    }
    values << QString::fromUtf8(reinterpret_cast<const char*>(data) + used,
                                static_cast<qsizetype>(size - used));
    if (size > 0 && (data[0] & 0x80) != 0) {
        values[data[0] % 6] = QVariant(QStringLiteral("x"));
    }
    if (const auto source = CClipslateApp::sourceOf(values)) {
        (void)CClipslateApp::openArguments(*source);
        (void)CClipslateApp::displayName(*source);
    }
    return 0;
}
