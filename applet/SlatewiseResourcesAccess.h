#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The pictures of SlatewiseResources, which register as Qt resources when the
// library loads.
namespace slatewise {

inline QIcon icon(unsigned id) {
    return QIcon(QStringLiteral(":/icon/%1.png").arg(id));
}

inline QPixmap bitmap(unsigned id) {
    return QPixmap(QStringLiteral(":/bitmap/%1.png").arg(id));
}

}  // namespace slatewise
