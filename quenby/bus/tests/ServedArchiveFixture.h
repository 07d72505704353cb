#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

#include "quenby/archive/tests/ArchiveFixture.h"
#include "quenby/bus/QuenbyService.h"

namespace quenby::test {

// An archive fixture whose archive is served in this process on the session
// bus, as the transfer program serves it to the other programs. Tests run
// under dbus-run-session; the bus name is fixed, so each test program needs a
// bus of its own.
class ServedArchiveFixture : public ArchiveFixture {
protected:
    // Call once the archive is seeded.
    void serveArchive() {
        connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName);
        ASSERT_TRUE(connection_.isConnected()) << "tests run under dbus-run-session";
        QuenbyService::connectServices(*services_, connection_);
        application_ = start();
        ASSERT_TRUE(application_);
        service_ = std::make_unique<QuenbyService>(application_, connection_);
        ASSERT_TRUE(service_->start());
    }
    void TearDown() override {
        service_.reset();
        QDBusConnection::disconnectFromBus(kConnectionName);
        ArchiveFixture::TearDown();
    }

    static constexpr const char* kConnectionName = "quenby-server";
    QDBusConnection connection_{QString()};
    std::shared_ptr<CApplication> application_;
    std::unique_ptr<QuenbyService> service_;
};

}  // namespace quenby::test
