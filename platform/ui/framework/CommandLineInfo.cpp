#include "platform/ui/framework/CommandLineInfo.h"

#include <algorithm>
#include <cctype>

namespace zoq::platform::ui {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void CommandLineInfo::parseParam(std::string_view param, bool isSwitch, bool isLast) {
    if (isSwitch) {
        parseSwitch(param);
    } else {
        parseValue(param);
    }
    parseLast(isLast);
}

void CommandLineInfo::parseSwitch(std::string_view param) {
    if (equalsNoCase(param, "pt")) {
        m_nShellCommand = FilePrintTo;
    } else if (equalsNoCase(param, "p")) {
        m_nShellCommand = FilePrint;
    } else if (equalsNoCase(param, "Unregister") || equalsNoCase(param, "Unregserver")) {
        m_nShellCommand = AppUnregister;
    } else if (equalsNoCase(param, "dde")) {
        m_nShellCommand = FileDDE;
    } else if (equalsNoCase(param, "Embedding")) {
        m_bRunEmbedded = true;
        m_bShowSplash = false;
    } else if (equalsNoCase(param, "Automation")) {
        m_bRunAutomated = true;
        m_bShowSplash = false;
    }
}

void CommandLineInfo::parseValue(std::string_view param) {
    if (m_strFileName.empty()) {
        m_strFileName = std::string(param);
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.empty()) {
        m_strPrinterName = std::string(param);
    } else if (m_nShellCommand == FilePrintTo && m_strDriverName.empty()) {
        m_strDriverName = std::string(param);
    } else if (m_nShellCommand == FilePrintTo && m_strPortName.empty()) {
        m_strPortName = std::string(param);
    }
}

void CommandLineInfo::parseLast(bool isLast) {
    if (!isLast) {
        return;
    }
    if (m_nShellCommand == FileNew && !m_strFileName.empty()) {
        m_nShellCommand = FileOpen;
    }
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

void parseCommandLine(CommandLineInfo& info, std::span<const std::string> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view token = arguments[i];
        const bool isSwitch =
            !token.empty() &&
            (token.front() == '-' ||
             (token.front() == '/' && token.find('/', 1) == std::string_view::npos));
        if (isSwitch) {
            token.remove_prefix(1);
        }
        info.parseParam(token, isSwitch, i + 1 == arguments.size());
    }
}

}  // namespace zoq::platform::ui
