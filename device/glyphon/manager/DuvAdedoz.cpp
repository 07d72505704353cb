/*
 * Turns client calls into operations on a notepad that it refers to weakly, so a call that needs
 * the device fails once the device object is gone. Most calls go through one wrapper that clears
 * the last error, holds the device for the call, and turns failed results and exceptions into an
 * HRESULT plus a last error code. Menus are sent only after the wait for the ink upload has
 * succeeded. The language update chains several steps: message pictures first, then the settings
 * kept in a file, and the new language number last.
 */
#include "device/glyphon/manager/DuvAdedoz.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "device/glyphon/Answer.h"
#include "device/glyphon/app/LanguageResources.h"
#include "device/glyphon/menubitmaps/MenuItemBitmap.h"
#include "device/glyphon/menus/DuvAdedozBitmapMenuItem.h"
#include "device/glyphon/menus/DuvAdedozMenu.h"
#include "device/glyphon/menus/DuvAdedozMenuItem.h"
#include "device/glyphon/settings/SettingsFile.h"
#include "device/glyphon/settings/SettingsPaths.h"
#include "device/glyphon/state/DuvAdedozState.h"
#include "device/kxmouse/KxMouse.h"
#include "device/lumora/DuvAdedozException.h"

namespace glyphon {
namespace {

namespace com = zoq::platform::com;
using Position = Lumora::DuvAdedozState::MenuPosition;

// Message cells that send no picture of their own.
bool isBlankCell(std::int32_t entry) {
    return entry == 0 || entry == 1;
}
bool repeatsPreviousCell(std::int32_t entry) {
    return entry == 125 || entry == 128 || entry == 129;
}

// GetMessageCount comes from another library: the message id is a byte.
constexpr std::int32_t kMaxMessages = 128;

// A menu of another implementation, item by item. A name or type too long
// for its field raises the device library's length error.
HRESULT readForeignMenu(IDuvAdedozMenu& menu, Lumora::DeviceMenu& out) {
    std::int32_t count = 0;
    if (const HRESULT hr = menu.get_Count(&count); FAILED(hr)) {
        return hr;
    }
    if (count < 0 || count > static_cast<std::int32_t>(Lumora::DeviceMenu::kSlots)) {
        return com::E_INVALIDARG;
    }
    // Items are gathered here and copied to out only at the end, so a failure halfway leaves the
    // caller's menu as it was.
    Lumora::DeviceMenu read(static_cast<std::uint32_t>(count));
    // Clients count items from 1 and the device menu counts slots from 0, so item 1 goes to slot
    // 0.
    for (std::int32_t i = 1; i <= count; ++i) {
        std::shared_ptr<IDuvAdedozMenuItem> item;
        if (const HRESULT hr = menu.get_Item(i, &item); FAILED(hr)) {
            return hr;
        }
        if (!item) {
            return E_POINTER;
        }
        std::string name;
        std::string type;
        std::int16_t id = 0;
        std::int16_t mode = 0;
        std::int16_t immediacy = 0;
        item->get_Name(&name);
        item->get_Type(&type);
        item->get_Id(&id);
        item->get_mode(&mode);
        item->get_immediacy(&immediacy);
        read.setItem(Lumora::DeviceMenuItem(Lumora::CharArray<16>(name), Lumora::CharArray<8>(type),
                                            static_cast<std::uint8_t>(mode),
                                            static_cast<std::uint8_t>(immediacy),
                                            static_cast<std::int8_t>(id)),
                     static_cast<std::size_t>(i - 1));
    }
    out = read;
    return S_OK;
}

}  // namespace

DeviceOptions DeviceOptions::system() {
    DeviceOptions options;
    options.uploadWait = UploadWaitContext::system();
    options.nowSeconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    options.pause = [](std::int64_t ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    options.currentSettingsPath = currentSettingsFilePath;
    return options;
}

CDuvAdedoz::CDuvAdedoz(DeviceOptions options) : options_(std::move(options)) {}

// Hands the result back unchanged so that callers can record and return in one statement. A result
// without its own number, such as E_OUTOFMEMORY, is recorded as -1.
HRESULT CDuvAdedoz::setLastErrorFromResult(HRESULT hr) {
    if (hr == E_POINTER) {
        lastError_ = -4;
    } else if (hr == com::E_INVALIDARG) {
        lastError_ = -3;
    } else if (hr == E_FAIL) {
        lastError_ = -2;
    } else {
        lastError_ = -1;
    }
    return hr;
}

// A device library failure passed here reaches the client as E_POINTER whatever its code; only the
// last error tells such failures apart. Code 16 is kept as 16, while 13 becomes -1.
HRESULT CDuvAdedoz::setLastErrorFromCode(std::int32_t code) {
    switch (code) {
        case 10:
        case 11:
        case 12:
        case 16:
        case 17:
        case 18:
            lastError_ = code;
            break;
        default:
            lastError_ = -1;
    }
    return E_POINTER;
}

// The body reports expected failures by its result. A device library exception is reported by its
// code, and any other standard exception as the guard result, which each caller picks. A body that
// returns E_FAIL leaves -2 as the last error, a successful one leaves 0.
HRESULT CDuvAdedoz::run(HRESULT guard, const std::function<HRESULT(Lumora::DuvAdedoz&)>& body) {
    lastError_ = 0;
    // The lock keeps the device alive until the body has returned, even if its owner lets go of it
    // meanwhile.
    const std::shared_ptr<Lumora::DuvAdedoz> device = device_.lock();
    if (!device) {
        return setLastErrorFromResult(E_POINTER);
    }
    try {
        const HRESULT hr = body(*device);
        return FAILED(hr) ? setLastErrorFromResult(hr) : hr;
    } catch (const Lumora::DuvAdedozException& e) {
        return setLastErrorFromCode(e.getCode());
    } catch (const std::exception&) {
        return setLastErrorFromResult(guard);
    }
}

HRESULT CDuvAdedoz::get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        if (state == nullptr) {
            return E_POINTER;
        }
        auto copy = std::make_shared<CDuvAdedozState>();
        copy->replaceState(device.getDuvAdedozState());
        *state = std::move(copy);
        return S_OK;
    });
}

HRESULT CDuvAdedoz::put_DuvAdedozState(IDuvAdedozState* state) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        const auto* own = dynamic_cast<const CDuvAdedozState*>(state);
        if (own == nullptr) {
            return E_POINTER;
        }
        device.setDuvAdedozState(own->heldState());
        return S_OK;
    });
}

// As in the other on/off setters of this class, only 1 means on; 0, 2 and -1 all mean off.
HRESULT CDuvAdedoz::setTabletMode(std::int32_t on) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        device.setTabletMode(on == 1);
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setPermitClock(std::int32_t on) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        device.setPermitClock(on == 1);
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setClock() {
    return run(E_FAIL, [&](Lumora::DuvAdedoz& device) {
        device.setClock();
        return S_OK;
    });
}

HRESULT CDuvAdedoz::incrUpload() {
    return run(E_FAIL, [&](Lumora::DuvAdedoz& device) {
        return uploadInkAndWait(device, options_.uploadWait) ? S_OK : E_FAIL;
    });
}

// Reports a pad change to the notepad, then tries to set its clock until that works or the time
// limit runs out. It does not use run, because a device library exception here means another try
// and not a failed call.
HRESULT CDuvAdedoz::changePad() {
    lastError_ = 0;
    const std::shared_ptr<Lumora::DuvAdedoz> device = device_.lock();
    if (!device) {
        return setLastErrorFromResult(E_POINTER);
    }
    try {
        try {
            device->changePad();
        } catch (const Lumora::DuvAdedozException&) {
            // The notepad may refuse the pad change; the clock is set anyway.
        }
        const std::int64_t t0 = options_.nowSeconds();
        std::int64_t remaining = kClockRetrySeconds;
        while (remaining > 0) {
            try {
                device->setPermitClock(true);
                device->setClock();
                return S_OK;
            } catch (const Lumora::DuvAdedozException&) {
                // Measured before the pause: a failure 3 seconds after the start leaves the limit
                // less 3. The last failure is therefore also followed by a pause, and the final
                // attempt may start at or just after the limit.
                remaining = kClockRetrySeconds - (options_.nowSeconds() - t0);
                options_.pause(1000);
            }
        }
        // Running out of time is not an error: S_FALSE passes SUCCEEDED and the last error stays
        // 0.
        return S_FALSE;
    } catch (const std::exception&) {
        return setLastErrorFromResult(E_FAIL);
    }
}

HRESULT CDuvAdedoz::setUserName(std::string_view name) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        // The name is cut to the field's 16 places first, since CharArray raises a length error
        // for text that is too long.
        device.setUserName(Lumora::CharArray<16>(cutToDeviceField(name, 16)));
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setSecurityState(std::int32_t on) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        device.setSecurityState(on == 1);
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setContrast(std::int16_t value) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        // The cast keeps the low eight bits, so 300 arrives as 44 and -1 as 255; setUploadType
        // narrows its value in the same way.
        device.setContrast(static_cast<std::uint8_t>(value));
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setUploadType(std::int16_t value) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        device.setUploadType(static_cast<std::uint8_t>(value));
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setDeviceMenu(IDuvAdedozMenu* menu, const Variant& index) {
    const bool own = dynamic_cast<const CDuvAdedozMenu*>(menu) != nullptr;
    return run(own ? com::E_INVALIDARG : E_POINTER, [&](Lumora::DuvAdedoz& device) {
        if (index.vt() != com::VT_I4 && index.vt() != com::VT_I2) {
            return com::E_INVALIDARG;
        }
        // Only the two menus exist; another index would reach the notepad
        // as an unknown menu.
        const std::int32_t which = *index.integer();
        if (which != kTaskMenu && which != kFolderMenu) {
            return com::E_INVALIDARG;
        }
        if (menu == nullptr) {
            return E_POINTER;
        }
        // The client's index is one higher than the device position, so index 1 stands for
        // position 0.
        const auto position = static_cast<Position>(which - 1);
        Lumora::DeviceMenu held;
        if (own) {
            held = dynamic_cast<const CDuvAdedozMenu&>(*menu).heldMenu();
        } else if (const HRESULT hr = readForeignMenu(*menu, held); FAILED(hr)) {
            return hr;
        }
        if (position == Position::LEFT_MENU &&
            held.getNum() > static_cast<std::uint32_t>(Lumora::DeviceMenu::INKMENU_MAXLENGTH)) {
            return com::E_INVALIDARG;
        }
        // All argument checks are done by now, so a bad argument never starts an upload; when the
        // wait fails, no menu is sent.
        if (!uploadInkAndWait(device, options_.uploadWait)) {
            return E_FAIL;
        }
        sendMenuWithBitmaps(device, held, position);
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setBitmapMenuItem(IDuvAdedozBitmapMenuItem* item) {
    // Null and foreign items both give null here. Inside the call, null is refused and a foreign
    // item is read through its getters.
    const auto* own = dynamic_cast<const CDuvAdedozBitmapMenuItem*>(item);
    return run(own != nullptr ? com::E_INVALIDARG : E_POINTER, [&](Lumora::DuvAdedoz& device) {
        if (item == nullptr) {
            return E_POINTER;
        }
        if (own != nullptr) {
            // One made by its class holds nothing until its values are set.
            if (!own->heldItem()) {
                return com::E_INVALIDARG;
            }
            device.setMenuBitmap(*own->heldItem());
            return S_OK;
        }
        std::string name;
        std::string type;
        std::int16_t id = 0;
        std::int16_t mode = 0;
        std::int16_t immediacy = 0;
        std::int16_t location = 0;
        Variant bitmap;
        item->get_Name(&name);
        item->get_Type(&type);
        item->get_Id(&id);
        item->get_mode(&mode);
        item->get_immediacy(&immediacy);
        item->get_Location(&location);
        item->get_bitmap(&bitmap);
        const auto bytes = bitmapOf(bitmap);
        if (!bytes) {
            return com::E_INVALIDARG;
        }
        device.setMenuBitmap(Lumora::BitmapMenuItem(
            Lumora::CharArray<16>(name), Lumora::CharArray<8>(type),
            static_cast<std::uint8_t>(mode), static_cast<std::uint8_t>(immediacy),
            static_cast<std::int8_t>(id), static_cast<std::uint8_t>(location), *bytes));
        return S_OK;
    });
}

HRESULT CDuvAdedoz::get_DataPresent(std::int32_t* present) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        if (present == nullptr) {
            return E_POINTER;
        }
        *present = device.isInkPresent() ? 1 : 0;
        return S_OK;
    });
}

HRESULT CDuvAdedoz::executeTest() {
    return S_OK;
}

HRESULT CDuvAdedoz::clearFlash() {
    return run(E_FAIL, [&](Lumora::DuvAdedoz& device) {
        device.clearFlash();
        return S_OK;
    });
}

HRESULT CDuvAdedoz::refreshLCD() {
    return run(E_FAIL, [&](Lumora::DuvAdedoz& device) {
        device.refreshLCD();
        return S_OK;
    });
}

HRESULT CDuvAdedoz::setBeeper(std::int32_t on) {
    return run(com::E_INVALIDARG, [&](Lumora::DuvAdedoz& device) {
        device.setBeeper(on == 1);
        return S_OK;
    });
}

// Does not go through run, because run would turn a device library exception into E_POINTER. The
// text must come as an array, so a plain string is refused, and its byte count is passed along
// with it.
HRESULT CDuvAdedoz::sendLCDmessage(std::int32_t line, const Variant& text) {
    lastError_ = 0;
    const std::shared_ptr<Lumora::DuvAdedoz> device = device_.lock();
    if (!device) {
        return setLastErrorFromResult(E_POINTER);
    }
    const com::VARTYPE vt = text.vt();
    const auto bytes = text.bytes();
    if ((vt & com::VT_ARRAY) == 0 || (vt & 0x11) == 0 || !bytes) {
        return setLastErrorFromResult(com::E_INVALIDARG);
    }
    // Every failure here, the device library's too, is an invalid argument.
    try {
        device->sendLCDmessage(line, reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return S_OK;
    } catch (const std::exception&) {
        return setLastErrorFromResult(com::E_INVALIDARG);
    }
}

// Stays outside run, which would set the last error to 0 before it could be read.
HRESULT CDuvAdedoz::get_LastError(std::int32_t* error) {
    return answer(error, lastError_);
}

// The language number is set last: if an earlier step fails, the notepad still reports the old one
// and the next call repeats the whole work. Set first, it would make the comparison below take a
// half-finished update for a complete one.
HRESULT CDuvAdedoz::setNLSMessages() {
    const auto resources = LanguageResources::current();
    if (!resources || resources->getLanguage() == nullptr) {
        return E_FAIL;
    }
    const std::shared_ptr<Lumora::DuvAdedoz> device = device_.lock();
    if (!device) {
        return setLastErrorFromResult(E_POINTER);
    }
    try {
        // Only the low six bits are compared and stored: 1033 becomes 9, and so does 2057.
        const auto language = static_cast<std::uint16_t>(resources->getLanguage()() & 0x3F);
        if (device->getDuvAdedozState().getLanguage() == language) {
            return S_OK;
        }
        sendMessageBitmaps(*device, *resources);
        if (const HRESULT hr = restoreCurrentSettingsFromFile(*device); FAILED(hr)) {
            return hr;
        }
        device->setLanguage(language);
        return S_OK;
    } catch (const Lumora::DuvAdedozException& e) {
        return setLastErrorFromCode(e.getCode());
    } catch (const std::exception&) {
        return setLastErrorFromResult(E_FAIL);
    }
}

// Sends three cells per message and numbers the loaded pictures in the order they appear. If the
// first cells are 40, 125 and 0 and picture 40 loads, they go out with sizes 2, 125 and 0, the
// first two with the same picture; the next picture loaded gets 3.
void CDuvAdedoz::sendMessageBitmaps(Lumora::DuvAdedoz& device, const LanguageResources& resources) {
    if (resources.getMessageCount() == nullptr || resources.getMessageID() == nullptr) {
        return;
    }
    // With at most 128 messages the highest number is 127, which still fits the signed byte below;
    // a count of 0 or less sends nothing.
    const std::int32_t count = std::min(resources.getMessageCount()(), kMaxMessages);
    std::uint8_t picture = 2;
    Lumora::ByteArray<256> previous;  // all white before the first cell
    for (std::int32_t m = 0; m < count; ++m) {
        for (std::int32_t v = 0; v < 3; ++v) {
            const std::int32_t entry = resources.getMessageID()(static_cast<std::uint32_t>(m),
                                                                static_cast<std::uint32_t>(v));
            Lumora::ByteArray<256> bitmap;
            std::uint8_t size = 0;
            if (isBlankCell(entry)) {
                size = static_cast<std::uint8_t>(entry);
            } else if (repeatsPreviousCell(entry)) {
                size = static_cast<std::uint8_t>(entry);
                bitmap = previous;
            } else {
                const auto loaded = resources.messageBitmap(static_cast<unsigned>(entry));
                // A picture that fails to load uses up no number and leaves the previous cell as
                // it was, so a repeat after it takes the older picture.
                if (!loaded) {
                    continue;
                }
                bitmap = *loaded;
                size = picture++;
            }
            device.setMessageBitmap(Lumora::BitmapMessageItem(
                static_cast<std::int8_t>(m), static_cast<std::int8_t>(v), size, bitmap));
            // Blank cells count as well: a repeat straight after one is white. Because previous
            // outlives the message loop, a repeat in a first cell takes the last cell sent for an
            // earlier message.
            previous = bitmap;
        }
    }
}

// Exceptions, the device library's included, end here as E_INVALIDARG, so setNLSMessages sees only
// a result. Settings sent before a failure stay on the notepad.
HRESULT CDuvAdedoz::restoreCurrentSettingsFromFile(Lumora::DuvAdedoz& device) {
    const std::filesystem::path path = options_.currentSettingsPath();
    std::error_code error;
    // A fresh installation has no current settings yet: the messages alone
    // are put on the notepad, and the language still follows.
    if (!std::filesystem::exists(path, error)) {
        // The error_code overload does not throw on file system errors; a path that cannot be
        // examined counts as missing and ends here as well.
        return S_OK;
    }
    try {
        SettingsFile file(path, SettingsFile::Access::read);
        // Reading comes before the first setting goes out, so if it throws, none of the settings
        // on the notepad has been changed.
        file.read();
        KxTabletSetButtonMapInfo(0, file.penDownMapping(), 0);
        KxTabletSettingsChanged();
        const Lumora::DuvAdedozState& state = file.state();
        device.setContrast(state.getContrast());
        device.setUploadType(state.getUploadType());
        device.setSecurityState(state.getSecurityState());
        device.setUserName(state.getUserName());
        if (!uploadInkAndWait(device, options_.uploadWait)) {
            return setLastErrorFromResult(E_FAIL);
        }
        sendBothMenusWithBitmaps(device, state.getMenu(Position::LEFT_MENU),
                                 state.getMenu(Position::RIGHT_MENU));
        device.setTabletMode(state.getTabletMode());
        return S_OK;
    } catch (const std::exception&) {
        return setLastErrorFromResult(com::E_INVALIDARG);
    }
}

}  // namespace glyphon
