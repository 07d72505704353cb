/*
 * Holds the name and command line of one application. Getters answer E_POINTER for a null target;
 * setters rebuild the stored Bstr from the given text and always succeed.
 */
#include "device/glyphon/inktypes/AppInfo.h"

namespace glyphon {

HRESULT CAppInfo::get_Name(Bstr* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = name_;
    return S_OK;
}

HRESULT CAppInfo::get_CommandLine(Bstr* commandLine) {
    if (commandLine == nullptr) {
        return E_POINTER;
    }
    *commandLine = commandLine_;
    return S_OK;
}

HRESULT CAppInfo::put_CommandLine(const Bstr& commandLine) {
    commandLine_ = Bstr(commandLine.str());
    return S_OK;
}

HRESULT CAppInfo::SetName(const Bstr& name) {
    name_ = Bstr(name.str());
    return S_OK;
}

}  // namespace glyphon
