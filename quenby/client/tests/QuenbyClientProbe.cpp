// Prints the archive's pad count as a client sees it, or the failure code:
// the first call of a client starts an activatable server.
#include <QCoreApplication>
#include <cstdio>

#include "quenby/client/QuenbyClient.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::shared_ptr<quenby::client::Application> application;
    std::shared_ptr<quenby::client::Archive> archive;
    std::int32_t count = 0;
    quenby::client::HRESULT hr = quenby::client::Application::Create(&application);
    if (zoq::platform::com::SUCCEEDED(hr)) {
        hr = application->get_Archive(&archive);
    }
    if (zoq::platform::com::SUCCEEDED(hr)) {
        hr = archive->get_Count(&count);
    }
    if (zoq::platform::com::FAILED(hr)) {
        std::printf("failed 0x%08x\n", static_cast<unsigned>(hr));
        return 1;
    }
    std::printf("%d\n", count);
    return 0;
}
