/*
 * Declares a writer that reports version 8 and encodes stroke points with a codec it owns.
 */
#pragma once

#include "lumcore/device/HuffmanDeviceCodec.h"
#include "lumcore/files/WriterBase.h"

namespace Lumora {

// Writes ink file version 8.
class WriterV8 : public WriterBase {
public:
    WriterV8(std::ostream& stream, IOListener* listener);
    WriterV8(InkOutputStream& stream, IOListener* listener);
    ~WriterV8() override;
    std::int32_t versionNumber() const override { return 8; }
    void writePoints(const Stroke& stroke) override;
    // Replaces codec_ with a new one, dropping the previous codec's state.
    void initEncoder();

private:
    HuffmanDeviceCodec codec_;
};

}  // namespace Lumora
