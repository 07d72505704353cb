/*
 * Fakes the chain of automation objects, from the Application through its manager to the device,
 * its settings and the pen-down mapping, all on one shared FakeNotepad. Those objects hold a
 * shared pointer to it, so a test steers and inspects them through its fields, while states, menus
 * and items work on copies. Editing a menu therefore changes nothing on the notepad until
 * setDeviceMenu hands it back. Actions pass through answer, which records them and can make them
 * fail.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/glyphon/GlyphonClient.h"

// A notepad behind plain C++ stand-ins for the device automation objects.
// The state and menus a page gets are copies, as the real server's are;
// what reaches the "notepad" (sets, sent menus) is recorded in `calls` and
// changes the notepad's values.
namespace slatewise::testing {

using namespace glyphon;

// The field order matters: FakeMenu fills entries by position, and the three numbers share one
// type, so swapped values would still compile.
struct FakeEntry {
    std::string name;
    std::string type;
    std::int16_t id = 0;
    std::int16_t mode = 0;
    std::int16_t immediacy = 0;
};

struct FakeNotepad {
    // When false, the manager hands out no device; its settings and pen-down objects can still be
    // had.
    bool reachable = true;
    std::string userName = "Ann";
    // The top of the range, shown as 100 percent.
    std::int16_t contrast = 63;
    std::int32_t security = 0;
    std::int16_t uploadType = 1;
    std::int32_t tabletMode = 0;
    std::int32_t clock = 1700000000;
    std::int32_t lastError = -1;
    // 1 is the left button, 2 the right and 3 the middle one, as FakePenDown sets them.
    std::int32_t penButton = 1;
    // What changePad returns once answer has let the call through; a failing code in failures wins
    // over it.
    HRESULT changePadResult = S_OK;
    std::string unfiled = "Unfiled";
    std::vector<FakeEntry> folderMenu;
    std::vector<FakeEntry> taskMenu;
    // A failing code for a named call ("setContrast", "incrUpload" …).
    std::map<std::string, HRESULT> failures;
    // Calls that reached the notepad or the settings files, in order.
    std::vector<std::string> calls;
    // Counted apart, because state reads do not appear in calls.
    int stateReads = 0;
    // Runs inside every state read: the point where the device blocks.
    std::function<void()> onBlockingCall;

    // Records the call before looking for a failure, so a call that was made to fail is in the
    // list too.
    HRESULT answer(const std::string& call) {
        calls.push_back(call);
        // The key is the text before the first space: "setContrast 32" is looked up as
        // "setContrast". A call without arguments has no space, and substr then takes it whole.
        const auto it = failures.find(call.substr(0, call.find(' ')));
        return it == failures.end() ? S_OK : it->second;
    }
    // Compares the full text, arguments included: "setContrast 32" is counted, "setContrast" alone
    // would not match it.
    int count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
};

inline std::string trimRight(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

inline std::string lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 can be in a plain char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Holds its own copy of an entry, so later changes to the menu do not show in an item already
// handed out.
class FakeItem : public IDuvAdedozMenuItem {
public:
    explicit FakeItem(FakeEntry entry) : entry_(std::move(entry)) {}
    // The assignment binds tighter than the comma, so the value is stored first and S_OK is what
    // gets returned; the other one-line getters work the same way.
    HRESULT get_Name(std::string* v) override { return *v = entry_.name, S_OK; }
    HRESULT get_Type(std::string* v) override { return *v = entry_.type, S_OK; }
    HRESULT get_Id(std::int16_t* v) override { return *v = entry_.id, S_OK; }
    HRESULT get_mode(std::int16_t* v) override { return *v = entry_.mode, S_OK; }
    HRESULT get_immediacy(std::int16_t* v) override { return *v = entry_.immediacy, S_OK; }
    HRESULT get_NameMaxLength(std::int16_t* v) override { return *v = 16, S_OK; }
    HRESULT get_TypeMaxLength(std::int16_t* v) override { return *v = 8, S_OK; }

private:
    FakeEntry entry_;
};

// Positions passed in count from 1, while the vector counts from 0, hence the "- 1" at each
// access. The list is this object's own copy.
class FakeMenu : public IDuvAdedozMenu {
public:
    explicit FakeMenu(std::vector<FakeEntry> items) : items(std::move(items)) {}
    // Public so that FakeDevice::setDeviceMenu can take the edited list out.
    std::vector<FakeEntry> items;

    HRESULT get_Count(std::int32_t* count) override {
        *count = static_cast<std::int32_t>(items.size());
        return S_OK;
    }
    HRESULT get_Item(const Variant& index, std::shared_ptr<IDuvAdedozMenuItem>* item) override {
        // An index that does not convert to a number becomes -1 and ends in E_FAIL, with the
        // output left untouched.
        const int i = index.toI4().value_or(-1);
        if (i == 0) {  // the probe item carries the limits
            *item = std::make_shared<FakeItem>(FakeEntry{});
            return S_OK;
        }
        if (i < 1 || i > static_cast<int>(items.size())) {
            return E_FAIL;
        }
        *item = std::make_shared<FakeItem>(items[std::size_t(i - 1)]);
        return S_OK;
    }
    HRESULT SetMenuItem(const Variant& index, std::string_view name, std::string_view type,
                        std::int16_t mode, std::int16_t immediacy, std::int16_t id) override {
        const int i = index.toI4().value_or(-1);
        if (i < 1 || i > static_cast<int>(items.size())) {
            return E_FAIL;
        }
        // The id comes last among the parameters but third in FakeEntry, so the order changes
        // here.
        items[std::size_t(i - 1)] = {std::string(name), std::string(type), id, mode, immediacy};
        return S_OK;
    }
    HRESULT AddMenuItem(std::string_view name, std::string_view type, std::int16_t mode,
                        std::int16_t immediacy, std::int16_t id,
                        std::shared_ptr<IDuvAdedozMenuItem>* item) override {
        // Appends without checking for duplicates or length; callers have isNameUnique and
        // get_ValidName for that.
        items.push_back({std::string(name), std::string(type), id, mode, immediacy});
        *item = std::make_shared<FakeItem>(items.back());
        return S_OK;
    }
    // Removes the first entry whose name and type both match exactly, case and trailing spaces
    // included. It returns straight after the erase, which invalidates the iterator.
    HRESULT RemoveMenuItem(std::string_view name, std::string_view type) override {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (it->name == name && it->type == type) {
                items.erase(it);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    HRESULT isNameUnique(std::string_view name, std::int32_t* unique) override {
        // Case and trailing spaces do not count: "Plan " is taken when "plan" is in the menu. An
        // entry's own present name is reported as taken too, and an empty menu gives 1.
        const std::string wanted = lower(trimRight(std::string(name)));
        *unique = std::none_of(items.begin(), items.end(), [&](const FakeEntry& e) {
            return lower(trimRight(e.name)) == wanted;
        });
        return S_OK;
    }
    HRESULT get_ValidName(std::string_view name, std::string* valid) override {
        std::string text(name);
        // Leading spaces go first, then every asterisk, then what exceeds 16 characters: "
        // *Plan*" becomes "Plan", but "* Plan" keeps its space and becomes " Plan". A name of
        // spaces only becomes empty.
        text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
        text.erase(std::remove(text.begin(), text.end(), '*'), text.end());
        *valid = text.substr(0, 16);
        return S_OK;
    }
    // Numbers all entries in their present order, beginning with the first one: 5 gives 5, 6, 7.
    HRESULT resetMenuIds(std::int32_t first) override {
        for (auto& e : items) {
            e.id = static_cast<std::int16_t>(first++);
        }
        return S_OK;
    }
    // Id 0 marks an entry as not yet numbered, which reorderItems relies on.
    HRESULT zeroSetMenuIds() override {
        for (auto& e : items) {
            e.id = 0;
        }
        return S_OK;
    }
    HRESULT setItemIdTo(std::int32_t which, std::int16_t id) override {
        // at() throws std::out_of_range for a position of 0 or past the end, where SetMenuItem
        // would answer E_FAIL.
        items.at(std::size_t(which - 1)).id = id;
        return S_OK;
    }
    // Leaves the first entry in place and sorts the next `count` by id; the menu must hold at
    // least count + 1 entries. Entries with id 0 first get the numbers after `order`, in their
    // present order. With A=2, B=0, C=1 and order 2, B becomes 3 and the result is C, A, B.
    HRESULT reorderItems(std::int32_t count, std::int32_t order) override {
        auto first = items.begin() + 1;
        auto last = items.begin() + 1 + count;
        for (auto it = first; it != last; ++it) {
            if (it->id == 0) {
                it->id = static_cast<std::int16_t>(++order);
            }
        }
        std::stable_sort(first, last, [](auto& a, auto& b) { return a.id < b.id; });
        return S_OK;
    }
    HRESULT sortItems(std::int32_t count, std::int32_t alpha) override {
        // Skips the first entry as reorderItems does and needs count + 1 entries too. An `alpha`
        // of 1 sorts upwards, any other value downwards; the comparison is by character code, so
        // "Z" comes before "a".
        std::stable_sort(items.begin() + 1, items.begin() + 1 + count, [&](auto& a, auto& b) {
            return alpha == 1 ? a.name < b.name : b.name < a.name;
        });
        return S_OK;
    }
    HRESULT setItemNameTo(std::int32_t which, std::string_view name) override {
        items.at(std::size_t(which - 1)).name = std::string(name);
        return S_OK;
    }
};

// Answers from the notepad as it was when the state was read: a later setContrast shows only in
// the next state. Each menu getter builds a new FakeMenu, so edits to one menu do not reach
// another from the same state.
class FakeState : public IDuvAdedozState {
public:
    explicit FakeState(const FakeNotepad& n) : n_(n) {}
    HRESULT get_FolderMenu(std::shared_ptr<IDuvAdedozMenu>* m) override {
        return *m = std::make_shared<FakeMenu>(n_.folderMenu), S_OK;
    }
    HRESULT get_TaskMenu(std::shared_ptr<IDuvAdedozMenu>* m) override {
        return *m = std::make_shared<FakeMenu>(n_.taskMenu), S_OK;
    }
    HRESULT get_UserName(std::string* v) override { return *v = n_.userName, S_OK; }
    HRESULT get_Contrast(std::int16_t* v) override { return *v = n_.contrast, S_OK; }
    HRESULT get_SecurityState(std::int32_t* v) override { return *v = n_.security, S_OK; }
    HRESULT get_UploadType(std::int16_t* v) override { return *v = n_.uploadType, S_OK; }
    HRESULT get_DeviceID(std::int16_t* v) override { return *v = 7, S_OK; }
    HRESULT get_BootCodeVersion(std::string* v) override { return *v = "1.02", S_OK; }
    HRESULT get_FirmwareVersion(std::string* v) override { return *v = "2.10", S_OK; }
    HRESULT get_CurrTimeSecs(std::int32_t* v) override { return *v = n_.clock, S_OK; }
    HRESULT get_DefaultTimeSec(std::int32_t* v) override { return *v = 0, S_OK; }
    HRESULT get_TabletMode(std::int32_t* v) override { return *v = n_.tabletMode, S_OK; }

private:
    FakeNotepad n_;  // a detached copy
};

class FakeDevice : public IDuvAdedoz {
public:
    explicit FakeDevice(std::shared_ptr<FakeNotepad> n) : n_(std::move(n)) {}
    HRESULT incrUpload() override { return n_->answer("incrUpload"); }
    HRESULT get_DuvAdedozState(std::shared_ptr<IDuvAdedozState>* state) override {
        ++n_->stateReads;
        // Runs before the copy is taken, so what the hook changes on the notepad is already in the
        // state returned.
        if (n_->onBlockingCall) {
            n_->onBlockingCall();
        }
        *state = std::make_shared<FakeState>(*n_);
        return S_OK;
    }
    HRESULT setDeviceMenu(IDuvAdedozMenu* menu, const Variant& index) override {
        const int which = index.toI4().value_or(0);
        const HRESULT hr = n_->answer("setDeviceMenu " + std::to_string(which));
        if (SUCCEEDED(hr)) {
            // The cast throws std::bad_cast for a menu that is not a FakeMenu. The list is copied,
            // so the caller's menu and the notepad's stay separate afterwards, and any index other
            // than kFolderMenu goes to the task menu.
            auto& items = dynamic_cast<FakeMenu&>(*menu).items;
            (which == kFolderMenu ? n_->folderMenu : n_->taskMenu) = items;
        }
        return hr;
    }
    HRESULT setTabletMode(std::int32_t on) override {
        n_->tabletMode = on;
        return n_->answer("setTabletMode " + std::to_string(on));
    }
    HRESULT setPermitClock(std::int32_t on) override {
        return n_->answer("setPermitClock " + std::to_string(on));
    }
    HRESULT setClock() override { return n_->answer("setClock"); }
    HRESULT changePad() override {
        const HRESULT hr = n_->answer("changePad");
        // Two ways to steer the outcome: a failing code for "changePad" in failures, or else
        // changePadResult, which may be any code.
        return FAILED(hr) ? hr : n_->changePadResult;
    }
    HRESULT setUserName(std::string_view name) override {
        const HRESULT hr = n_->answer("setUserName " + std::string(name));
        if (SUCCEEDED(hr)) {
            n_->userName = name;
        }
        return hr;
    }
    HRESULT setSecurityState(std::int32_t on) override {
        // Only recorded: the security field keeps the value the test gave it, so a state read
        // afterwards does not show the change. setUploadType works alike.
        return n_->answer("setSecurityState " + std::to_string(on));
    }
    HRESULT setContrast(std::int16_t value) override {
        const HRESULT hr = n_->answer("setContrast " + std::to_string(value));
        if (SUCCEEDED(hr)) {
            n_->contrast = value;
        }
        return hr;
    }
    HRESULT setUploadType(std::int16_t value) override {
        return n_->answer("setUploadType " + std::to_string(value));
    }
    // Read straight from the field, without a record, so an entry in failures has no effect on it.
    HRESULT get_LastError(std::int32_t* error) override { return *error = n_->lastError, S_OK; }

private:
    std::shared_ptr<FakeNotepad> n_;
};

class FakeSettings : public IDuvAdedozSettings {
public:
    explicit FakeSettings(std::shared_ptr<FakeNotepad> n) : n_(std::move(n)) {}
    HRESULT saveUsersCurrentSettingsFromDeviceToFile() override {
        return n_->answer("saveCurrentSettings");
    }
    // Records the request and changes no value of the notepad; the device passed in is not used.
    HRESULT restoreDefaultsFromFile(IDuvAdedoz*) override { return n_->answer("restoreDefaults"); }
    HRESULT saveDeviceSettingsToDefaultsFile() override { return n_->answer("saveDefaults"); }

private:
    std::shared_ptr<FakeNotepad> n_;
};

class FakePenDown : public IPenDown {
public:
    explicit FakePenDown(std::shared_ptr<FakeNotepad> n) : n_(std::move(n)) {}
    HRESULT setMappingToLeftButton() override { return set(1); }
    HRESULT setMappingToRightButton() override { return set(2); }
    HRESULT setMappingToCenterButton() override { return set(3); }
    HRESULT getMappingToButton(std::int32_t* button) override {
        // Unlike the getters of a state, this one is recorded and can be made to fail.
        const HRESULT hr = n_->answer("getPenButton");
        *button = n_->penButton;
        return hr;
    }

private:
    HRESULT set(std::int32_t button) {
        const HRESULT hr = n_->answer("setPenButton " + std::to_string(button));
        // A refused change leaves the old button, so a test can check that the mapping stayed.
        if (SUCCEEDED(hr)) {
            n_->penButton = button;
        }
        return hr;
    }
    std::shared_ptr<FakeNotepad> n_;
};

class FakeManager : public IDuvAdedozManager {
public:
    // Holds the notepad itself, so it goes on working after the Application it came from is
    // released, as happens in glyphonManager.
    explicit FakeManager(std::shared_ptr<FakeNotepad> n) : n_(std::move(n)) {}
    HRESULT get_DuvAdedoz(std::shared_ptr<IDuvAdedoz>* device) override {
        if (!n_->reachable) {
            return E_FAIL;
        }
        *device = std::make_shared<FakeDevice>(n_);
        return S_OK;
    }
    // Does not look at reachable, so the settings object is there even without a device.
    HRESULT get_InkDevSettings(std::shared_ptr<IDuvAdedozSettings>* settings) override {
        *settings = std::make_shared<FakeSettings>(n_);
        return S_OK;
    }
    HRESULT get_PenDown(std::shared_ptr<IPenDown>* penDown) override {
        *penDown = std::make_shared<FakePenDown>(n_);
        return S_OK;
    }

private:
    std::shared_ptr<FakeNotepad> n_;
};

// The entry to the chain: returned from the glyphon callback, it leads to all the other fakes.
// Several instances over one notepad share its values and its list of calls.
class FakeApplication : public IApplication {
public:
    explicit FakeApplication(std::shared_ptr<FakeNotepad> n) : n_(std::move(n)) {}
    HRESULT GetUnfiledFolder(std::string* name) override { return *name = n_->unfiled, S_OK; }
    // Accepts any name unchanged, whereas FakeMenu::get_ValidName trims and shortens.
    HRESULT ensureValidFolderName(std::string_view name, std::string* valid) override {
        return *valid = name, S_OK;
    }
    HRESULT get_DuvAdedozManager(std::shared_ptr<IDuvAdedozManager>* manager) override {
        *manager = std::make_shared<FakeManager>(n_);
        return S_OK;
    }

private:
    std::shared_ptr<FakeNotepad> n_;
};

}  // namespace slatewise::testing
