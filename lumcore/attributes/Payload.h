#pragma once

#include <string>

#include "lumcore/base/Bytes.h"
#include "lumcore/base/Exception.h"
#include "lumcore/io/BytesStream.h"
#include "lumcore/io/InkOutputStream.h"

namespace Lumora::payload {

// The bytes that `write` puts into an ink output stream. A stream error
// gives an empty payload. A text too long to store is thrown on: no payload
// can hold it, and one without it could not be read back, so the write of
// the whole file has to fail with the reason.
template <class Write>
Bytes write(Write&& write) {
    BytesStream bytes;
    try {
        InkOutputStream out(bytes);
        write(out);
    } catch (const TextTooLongException&) {
        throw;
    } catch (const IOException&) {
        return Bytes();
    }
    return bytes.getBytes();
}

// The failure of reading an attribute's payload, worded as readers expect:
// `prefix`, the class key, ": " and the stream's message.
inline AttributeCreationException readError(const char* prefix, const char* className,
                                            const IOException& cause) {
    return AttributeCreationException(std::string(prefix) + className + ": " + cause.getMessage());
}

inline AttributeCreationException readError(const char* className, const IOException& cause) {
    return readError("Error in demarshalling ", className, cause);
}

}  // namespace Lumora::payload
