#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/cmdline/CommandLine.h"

// The framework's own command-line record: printing, DDE, embedding,
// automation, unregistration and a plain file name. Programs derive from it
// to add switches of their own and see every token through parseParam.
namespace zoq::platform::ui {

class CommandLineInfo {
public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppUnregister,
        FileNothing = -1,
    };

    CommandLineInfo() = default;
    virtual ~CommandLineInfo() = default;

    // One token, a leading "/" or "-" already removed when `isSwitch`.
    virtual void parseParam(std::string_view param, bool isSwitch, bool isLast);

    bool m_bShowSplash = true;
    bool m_bRunEmbedded = false;
    bool m_bRunAutomated = false;
    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

private:
    void parseSwitch(std::string_view param);
    void parseValue(std::string_view param);
    void parseLast(bool isLast);
};

// The switches CommandLineInfo itself takes (without their '-' or '/'), for
// the programs' check of their command lines: printing, DDE, embedding,
// automation and unregistration.
inline constexpr zoq::platform::cmdline::Switch kFrameworkSwitches[] = {
    {"pt"}, {"p"}, {"Unregister"}, {"Unregserver"}, {"dde"}, {"Embedding"}, {"Automation"},
};

// Hands every argument after the program name to `info`; a leading "/" or
// "-" marks a switch. A token that starts with "/" and has another "/" in it
// is an absolute path, not a switch: no switch name holds a slash.
void parseCommandLine(CommandLineInfo& info, std::span<const std::string> arguments);

}  // namespace zoq::platform::ui
