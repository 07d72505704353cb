#include "platform/bus/PadListing.h"

#include <QDBusMetaType>
#include <utility>

namespace zoq::platform::bus {

QDBusArgument& operator<<(QDBusArgument& out, const PadListEntry& entry) {
    out.beginStructure();
    out << entry.path << entry.fileName << entry.startTime << entry.endTime << entry.padNo
        << entry.visible << entry.isEmpty;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PadListEntry& entry) {
    in.beginStructure();
    in >> entry.path >> entry.fileName >> entry.startTime >> entry.endTime >> entry.padNo >>
        entry.visible >> entry.isEmpty;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const PadListing& listing) {
    out.beginArray(QMetaType::fromType<PadListEntry>());
    for (const PadListEntry& entry : listing.pads) {
        out << entry;
    }
    out.endArray();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PadListing& listing) {
    // The reply's signature was checked before this runs, so every element
    // is a whole (osxxiii); only its size is the peer's to choose.
    listing.pads.clear();
    listing.complete = true;
    in.beginArray();
    while (!in.atEnd()) {
        if (listing.pads.size() == kMaxListedPads) {
            listing.complete = false;
            break;
        }
        PadListEntry entry;
        in >> entry;
        if (entry.fileName.size() > kMaxListedFileNameLength) {
            listing.complete = false;
            break;
        }
        listing.pads.append(std::move(entry));
    }
    in.endArray();
    return in;
}

void registerPadListing() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PadListEntry>();
        qDBusRegisterMetaType<PadListing>();
        return true;
    }();
    (void)registered;
}

}  // namespace zoq::platform::bus
