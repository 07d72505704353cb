#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zoq::platform {
class ResourceLibrary;
}

class CPrefsItemInfo;

// The plug-in's own state: its resource library and its top-level items,
// made on the first call of an entry point rather than at load time, so
// that a host scanning the plug-in folder can load and free this library
// without side effects.
class CQVPrefPagesApp {
public:
    static constexpr const char* resourceLibraryName = "QVPrefPagesRes.dll";
    static constexpr const char* resourceRoot = ":/QVPrefPages";

    CQVPrefPagesApp();
    ~CQVPrefPagesApp();
    CQVPrefPagesApp(const CQVPrefPagesApp&) = delete;
    CQVPrefPagesApp& operator=(const CQVPrefPagesApp&) = delete;

    // Loads the resource library and makes the items on the first call; when
    // it is missing, tells the user once and answers false from then on.
    bool InitInstance();

    int ItemCount() const { return static_cast<int>(items_.size()); }
    CPrefsItemInfo* Item(int index);
    // Makes the three items when there are none.
    void MakeItems();
    void DeleteAllItems();

private:
    bool tried_ = false;
    std::unique_ptr<zoq::platform::ResourceLibrary> resources_;
    std::vector<std::pair<bool, CPrefsItemInfo*>> items_;
};

CQVPrefPagesApp& theApp();
