#pragma once

#include <QString>

#include "platform/com/HResult.h"

class QDBusError;
class QDBusMessage;

// Failure results cross the bus as errors named "com.zoq.HResult.<symbol>"
// with the code's text, and come back as the same code.
namespace zoq::platform::bus {

inline constexpr const char* kHResultErrorPrefix = "com.zoq.HResult.";

QString hresultErrorName(com::HRESULT hr);
// The error reply to `call` for a failure code.
QDBusMessage hresultErrorReply(const QDBusMessage& call, com::HRESULT hr);
// The code an error stands for: ours by name; a peer that is gone or did not
// answer is RPC_E_DISCONNECTED; an unknown method or bad arguments
// E_INVALIDARG; anything else E_FAIL.
com::HRESULT hresultFromError(const QDBusError& error);

}  // namespace zoq::platform::bus
