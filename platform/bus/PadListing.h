#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>

// The archive's listing of its pads as it crosses the bus, shared by the
// server's adaptor and the client's proxy (com.zoq.Quenby.IArchiveListing).
namespace zoq::platform::bus {

// One pad: (osxxiii).
struct PadListEntry {
    QDBusObjectPath path;
    QString fileName;
    qlonglong startTime = 0;
    qlonglong endTime = 0;
    int padNo = 0;
    int visible = 0;
    int isEmpty = 0;
};

// The most a reader takes from a peer: far beyond any archive a notepad
// fills, and it keeps a hostile answer from costing more than a few MB here.
inline constexpr qsizetype kMaxListedPads = 100'000;
inline constexpr qsizetype kMaxListedFileNameLength = 4096;  // UTF-16 units

// Every pad in list order. Read from a peer, `complete` is false when the
// answer went past the limits above; what was read before is kept, and the
// rest is not read.
struct PadListing {
    QList<PadListEntry> pads;
    bool complete = true;
};

QDBusArgument& operator<<(QDBusArgument& out, const PadListEntry& entry);
const QDBusArgument& operator>>(const QDBusArgument& in, PadListEntry& entry);
QDBusArgument& operator<<(QDBusArgument& out, const PadListing& listing);
const QDBusArgument& operator>>(const QDBusArgument& in, PadListing& listing);

// Makes the listing known to the bus; call before sending or awaiting one.
void registerPadListing();

}  // namespace zoq::platform::bus

Q_DECLARE_METATYPE(zoq::platform::bus::PadListEntry)
Q_DECLARE_METATYPE(zoq::platform::bus::PadListing)
