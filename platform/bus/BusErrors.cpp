/*
 * Translates between HRESULT codes and D-Bus errors in both directions. On the way out the code's
 * symbol is appended to a fixed prefix and its text becomes the message; on the way back the
 * prefix decides whether the symbol is looked up or the error's type is mapped to a general code.
 */
#include "platform/bus/BusErrors.h"

#include <QDBusError>
#include <QDBusMessage>

namespace zoq::platform::bus {

QString hresultErrorName(com::HRESULT hr) {
    return QString::fromLatin1(kHResultErrorPrefix) + QString::fromStdString(com::hresultName(hr));
}

QDBusMessage hresultErrorReply(const QDBusMessage& call, com::HRESULT hr) {
    return call.createErrorReply(hresultErrorName(hr),
                                 QString::fromStdString(com::hresultMessage(hr)));
}

com::HRESULT hresultFromError(const QDBusError& error) {
    const QString name = error.name();
    if (name.startsWith(QLatin1String(kHResultErrorPrefix))) {
        const QString symbol = name.mid(static_cast<int>(qstrlen(kHResultErrorPrefix)));
        // An error must never turn into success, so a symbol that is unknown, or that names a
        // success code, becomes E_FAIL.
        if (const auto hr = com::hresultFromName(symbol.toStdString()); hr && com::FAILED(*hr)) {
            return *hr;
        }
        return com::E_FAIL;
    }
    switch (error.type()) {
        case QDBusError::NoError:
            return com::S_OK;
        // A time-out lands here too, so this result does not prove that the call was never carried
        // out.
        case QDBusError::ServiceUnknown:
        case QDBusError::NoReply:
        case QDBusError::Disconnected:
        case QDBusError::NoServer:
        case QDBusError::Timeout:
            return com::RPC_E_DISCONNECTED;
        case QDBusError::UnknownMethod:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::InvalidArgs:
        case QDBusError::InvalidSignature:
            return com::E_INVALIDARG;
        default:
            return com::E_FAIL;
    }
}

}  // namespace zoq::platform::bus
