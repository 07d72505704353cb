#include "recognition/penapi/pages/WordSpacing.h"

#include "platform/resources/MessageFormat.h"
#include "platform/resources/ResourceLibrary.h"

namespace zoq::rec::vorn::pages {

unsigned parseSpacing(const QString& text) {
    bool ok = false;
    const unsigned value = text.trimmed().toUInt(&ok);
    return ok && value != 0 ? value : kDefaultSpacing;
}

unsigned spacingNameId(unsigned value) {
    if (value < 65) {
        return 5301;  // Narrow
    }
    return value <= 85 ? 5303 : 5304;  // Medium, Wide
}

QString spacingText(const platform::ResourceLibrary* resources, unsigned value) {
    const std::string name = resources != nullptr ? resources->string(spacingNameId(value)) : "";
    return QString::fromStdString(platform::formatMessage("%s (%u)", {name, value}));
}

}  // namespace zoq::rec::vorn::pages
