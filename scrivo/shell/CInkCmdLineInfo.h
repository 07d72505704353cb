#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/ui/framework/CommandLineInfo.h"

// The command line of the main program and the notebook viewer: the
// framework's switches plus "/upload <file>", "/refresh <file>", "/pad <#>",
// "/page <#>" and "/time <#>". Inconsistent command lines are rejected with
// XInkCmdLine; a rejected object is thrown away, so no state is rolled back.
class CInkCmdLineInfo : public zoq::platform::ui::CommandLineInfo {
public:
    class XInkCmdLine : public std::exception {
    public:
        XInkCmdLine(std::int32_t code, std::string message)
            : code_(code), message_(std::move(message)) {}
        const char* what() const noexcept override { return message_.c_str(); }
        std::int32_t code() const { return code_; }

    private:
        std::int32_t code_;
        std::string message_;
    };

    enum : std::uint32_t {
        kUpload = 0x02,
        kRefresh = 0x04,
        kPad = 0x08,
        kPage = 0x10,
        kTime = 0x20,
    };

    CInkCmdLineInfo();

    void parseParam(std::string_view param, bool isSwitch, bool isLast) override;

    virtual void CheckFileOpenSwitch() const;
    virtual void CheckGotoPageSwitch() const;
    virtual bool HasFileOpenSwitch() const;
    virtual bool HasGotoPageSwitch() const;

    std::int32_t GetPad() const;
    std::int32_t GetPage() const;
    std::int32_t GetTime() const;
    std::string GetFileName() const { return m_strFileName; }
    bool IsFileNameOnly() const;

    // Replaces the process-wide error texts by the resource library's strings
    // (a missing string leaves its text empty). Callers do this before parsing.
    static void LoadMessages();
    // The text of error `code` (1 to 7) as it stands now.
    static std::string Message(std::int32_t code);
    // The string id of error `code`, 0 for an unknown code.
    static unsigned MessageId(std::int32_t code);

    std::uint32_t m_nFlags = 0;
    std::uint32_t m_nPendingSwitch = 0;
    std::int32_t m_nPad = 0;
    std::int32_t m_nPage = 0;
    std::int32_t m_tTime = 0;

private:
    [[noreturn]] static void Throw(std::int32_t code);
    void ParseSwitch(std::string_view param, bool isLast);
    void ParseFramework(std::string_view param, bool isSwitch, bool isLast);
};
