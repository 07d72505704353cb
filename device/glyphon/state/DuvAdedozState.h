/*
 * Holds one notepad state block and offers it as an interface object. replaceState fills the block
 * whole, callers then read and change it through the gets and puts, and heldState gives the result
 * back in the device library's own type. No lock guards the block, so threads that share one
 * object must take turns.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/glyphon/GlyphonClient.h"
#include "device/lumora/DuvAdedozState.h"

namespace glyphon {

// The string of the unfiled folder's name in the language resources.
inline constexpr unsigned kUnfiledFolderString = 164;

// A detached copy of the notepad's state block: reads and puts work on the
// copy; nothing reaches the notepad until the device's state put.
class CDuvAdedozState final : public IDuvAdedozState {
public:
    // Refers to the member itself, so later puts show through it, and the reference must not
    // outlive this object.
    const Lumora::DuvAdedozState& heldState() const { return state_; }
    // Overwrites the whole block, and with it any put made before.
    void replaceState(const Lumora::DuvAdedozState& state) { state_ = state; }

    HRESULT get_TaskMenu(std::shared_ptr<IDuvAdedozMenu>* menu) override;
    HRESULT put_TaskMenu(IDuvAdedozMenu* menu) override;
    HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* menu) override;
    // Unlike the task menu, this one is checked for its first item; on a refusal the held menu
    // stays as it was.
    HRESULT put_FolderMenu(IDuvAdedozMenu* menu) override;
    HRESULT get_UserName(std::string* name) override;
    HRESULT put_UserName(std::string_view name) override;
    HRESULT get_Contrast(std::int16_t* value) override;
    HRESULT put_Contrast(std::int16_t value) override;
    HRESULT get_SecurityState(std::int32_t* on) override;
    HRESULT put_SecurityState(std::int32_t on) override;
    HRESULT get_UploadType(std::int16_t* value) override;
    HRESULT put_UploadType(std::int16_t value) override;
    HRESULT get_MouseMode(std::int32_t* on) override;
    HRESULT put_MouseMode(std::int32_t on) override;
    // From here to get_Port nothing has a put: these values change only through replaceState, and
    // get_DefaultTimeSec does not read the block at all.
    HRESULT get_DeviceID(std::int16_t* id) override;
    HRESULT get_BootCodeVersion(std::string* version) override;
    HRESULT get_FirmwareVersion(std::string* version) override;
    HRESULT get_CurrTimeSecs(std::int32_t* seconds) override;
    HRESULT get_CurrTimeMsec(std::int32_t* ms) override;
    HRESULT get_DefaultTimeSec(std::int32_t* seconds) override;
    HRESULT get_Model(std::int16_t* model) override;
    HRESULT get_BatteryLevel(std::int16_t* level) override;
    HRESULT get_Beeper(std::int32_t* on) override;
    HRESULT get_EraseTime(std::int32_t* ms) override;
    HRESULT get_MemoryUsed(std::int16_t* used) override;
    HRESULT get_NumberOfPages(std::int16_t* pages) override;
    HRESULT get_CurrentPage(std::int16_t* page) override;
    HRESULT get_BaudRate(std::int16_t* rate) override;
    HRESULT get_Port(std::int16_t* port) override;
    HRESULT get_TabletMode(std::int32_t* on) override;
    HRESULT put_TabletMode(std::int32_t on) override;
    HRESULT get_Language(std::int32_t* language) override;

private:
    // Shared by both menu gets; a null `menu` answers E_POINTER.
    HRESULT menuCopy(Lumora::DuvAdedozState::MenuPosition position,
                     std::shared_ptr<IDuvAdedozMenu>* menu) const;

    Lumora::DuvAdedozState state_;
};

}  // namespace glyphon
