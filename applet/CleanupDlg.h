#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/framework/Dialog.h"

namespace quenby::client {
struct PadEntry;
}

// Hides from the transfer program's archive the pads that hold no ink: lists
// every visible, empty pad but the active one and hides those the user
// selects. Each row keeps its pad's file name, so that two pads with the same
// line are told apart.
class CleanupDlg : public zoq::platform::ui::Dialog {
public:
    static constexpr int kTemplate = 155;

    CleanupDlg();

    bool onInitDialog() override;
    void onOK() override;

    // The text of a pad's row.
    static std::string padLine(std::int32_t padNo, std::int64_t start, std::int64_t end);

private:
    using Visit = std::function<void(const quenby::client::PadEntry& pad)>;
    // Calls `visit` for every qualifying pad in archive order, from one
    // listing of the archive.
    static void walkArchive(const Visit& visit);
    // 7054 with the failure's description (or 7049 without one).
    static std::string archiveFailureText(const std::exception* failure);
    void enableOk(bool enabled);
};
