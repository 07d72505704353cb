/*
 * Makes the device on the first request and hands out the same one while its status is 0;
 * otherwise it is dropped, so that the next request makes a new one. The calls without arguments
 * first re-read the port configuration and pick the time-out from the active port's name. That
 * configuration is either the manager's own or one shared by the process and used under a lock.
 */
#include "device/lumora/DuvAdedozManager.h"

#include <mutex>

namespace Lumora {
namespace {

// The process-wide configuration: made once, re-read under its lock.
std::mutex& processPortsMutex() {
    static std::mutex m;
    return m;
}

PortConfig& processPorts() {
    static PortConfig ports;
    return ports;
}

std::int64_t timeoutFor(const std::string& port) {
    if (PortConfig::IsUSBPort(port)) {
        return DuvAdedozManager::DEVICE_TIMEOUT_USB;
    }
    if (PortConfig::IsIRPort(port)) {
        return DuvAdedozManager::DEVICE_TIMEOUT_IR;
    }
    return DuvAdedozManager::DEVICE_TIMEOUT_SERIAL;
}

}  // namespace

DuvAdedozManager::DuvAdedozManager(std::shared_ptr<PortSource> ports) {
    if (ports) {
        ownPorts_ = std::make_unique<PortConfig>(std::move(ports));
    }
}

DuvAdedozManager::~DuvAdedozManager() {
    reset();
}

std::unique_ptr<DuvAdedoz> DuvAdedozManager::makeDevice(std::int64_t timeoutMs) {
    return std::make_unique<DuvAdedoz>(timeoutMs);
}

DuvAdedoz* DuvAdedozManager::getDuvAdedoz(std::int64_t timeoutMs) {
    // The time-out counts only when a device is made; one that already exists keeps the time-out
    // it was built with.
    if (!device_) {
        try {
            device_ = makeDevice(timeoutMs);
        } catch (const std::exception&) {
            device_.reset();
            return nullptr;
        }
    }
    if (!device_ || device_->getStatus() != 0) {
        reset();
        return nullptr;
    }
    return device_.get();
}

DuvAdedoz* DuvAdedozManager::getDuvAdedoz() {
    queryTimeOuts();
    return getDuvAdedoz(firstTimeoutMs_);
}

bool DuvAdedozManager::isConnected(std::int64_t first, std::int64_t second) {
    // The second try runs only after the first returned null, which also dropped the device, so it
    // makes a new one with the other time-out.
    return getDuvAdedoz(first) != nullptr || getDuvAdedoz(second) != nullptr;
}

bool DuvAdedozManager::isConnected() {
    queryTimeOuts();
    return isConnected(secondTimeoutMs_, firstTimeoutMs_);
}

void DuvAdedozManager::reset() {
    device_.reset();
}

void DuvAdedozManager::queryTimeOuts() {
    std::string port;
    if (ownPorts_) {
        ownPorts_->InitPortConfig();
        port = ownPorts_->GetActivePortName();
    } else {
        const std::lock_guard lock(processPortsMutex());
        PortConfig& ports = processPorts();
        ports.InitPortConfig();
        // The name is stored in the local string while the lock is still held.
        port = ports.GetActivePortName();
    }
    firstTimeoutMs_ = secondTimeoutMs_ = timeoutFor(port);
}

}  // namespace Lumora
