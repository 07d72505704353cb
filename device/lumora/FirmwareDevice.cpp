/*
 * Splits a firmware image into fixed-size pieces and sends each as a numbered download verb, one
 * transaction at a time, over a connection negotiated in the constructor.
 */
#include "device/lumora/FirmwareDevice.h"

#include <cstring>

#include "device/lumora/DeviceMessage.h"
#include "platform/bytes/ByteOrder.h"

namespace Lumora {

FirmwareDevice::FirmwareDevice(std::int64_t readTimeoutMs, std::unique_ptr<DeviceLink> link)
    : connection_(kStream, readTimeoutMs, std::move(link)) {
    connection_.negotiate();
}

void FirmwareDevice::download(std::uint8_t target, const MemoryImage& image) {
    constexpr std::uint32_t kPiece = message::kDownloadPieceSize;
    const std::uint32_t size = image.end > image.start ? image.end - image.start : 0;
    // Rounds up: a size of 2 * kPiece + 5 gives 3 pieces, the last 5 bytes long. An image whose
    // end is not above its start gives 0 pieces, so nothing is sent.
    const std::uint32_t pieces = size / kPiece + (size % kPiece != 0 ? 1 : 0);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint32_t length = i + 1 < pieces ? kPiece : size - kPiece * (pieces - 1);
        auto m = message::makeVerb(message::DOWNLOAD_VERB, 14, target, message::kDownloadVerbSize);
        zoq::platform::putBe32(m.data() + 20, i);
        zoq::platform::putBe32(m.data() + 24, pieces);
        zoq::platform::putBe32(m.data() + 28, length);
        std::memcpy(m.data() + 32, image.bytes + std::size_t{kPiece} * i, length);
        connection_.transaction(m);
    }
}

}  // namespace Lumora
