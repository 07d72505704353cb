#pragma once

#include <QByteArray>
#include <QResource>
#include <QString>
#include <cstddef>
#include <map>

namespace zoq::platform {

// The pictures a resource library keeps as Qt resources ":/bitmap/<id>.png",
// handed out as file bytes: the usual body of ZoqResourcePicture. Each
// library keeps its own (a function-local static), since the bytes may point
// into the library and go when it is unloaded.
class QtResourcePictures {
public:
    // Sets *data and *size and returns 1, or returns 0 when there is no such picture.
    int find(unsigned id, const unsigned char** data, std::size_t* size) {
        auto it = pictures_.find(id);
        if (it == pictures_.end()) {
            const QResource resource(QStringLiteral(":/bitmap/%1.png").arg(id));
            if (!resource.isValid()) {
                return 0;
            }
            it = pictures_.emplace(id, resource.uncompressedData()).first;
        }
        *data = reinterpret_cast<const unsigned char*>(it->second.constData());
        *size = static_cast<std::size_t>(it->second.size());
        return 1;
    }

private:
    std::map<unsigned, QByteArray> pictures_;
};

}  // namespace zoq::platform
