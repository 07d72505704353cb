/*
 * Parses a command line one argument at a time. A switch that takes a value sets its bit in
 * m_nFlags and in m_nPendingSwitch, and the next plain argument is used up as that value. Whatever
 * is not recognised goes to the framework's parser through ParseFramework. Errors are numbered 1
 * to 7 and thrown as XInkCmdLine, with a text from one process-wide table that LoadMessages can
 * replace.
 */
#include "scrivo/shell/CInkCmdLineInfo.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/resources/ResourceLibrary.h"

namespace {

struct ErrorText {
    unsigned id;
    const char* builtIn;
};

// Indexed by error code - 1.
constexpr std::array<ErrorText, 7> kErrors{{
    {2501, "Invalid combination of FileOpen flags in command line"},
    {2502, "Invalid /upload <filename> in command line"},
    {2503, "Invalid /refresh <filename> in command line"},
    {2505, "Invalid /pad <#> in command line"},
    {2507, "Invalid GotoPage flags in command line"},
    {2504, "Invalid /page <#> in command line"},
    {2506, "Invalid /time <#> in command line"},
}};

// The table is filled with the built-in texts at first use, so errors have a text even when
// LoadMessages was not called.
std::array<std::string, 7>& texts() {
    static std::array<std::string, 7> current = [] {
        std::array<std::string, 7> builtIn;
        for (std::size_t i = 0; i < kErrors.size(); ++i) {
            builtIn[i] = kErrors[i].builtIn;
        }
        return builtIn;
    }();
    return current;
}

// The prefix has to be in lower case, because only the characters of the text are folded. The cast
// keeps tolower from being given a negative value.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// A signed decimal number at the start of `text`, read like strtol with a
// 32-bit long: leading blanks and a sign allowed, stops at the first
// non-digit, out-of-range values clamp.
std::optional<std::int32_t> readNumber(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    // Nothing was read: "abc" or an empty argument gives nullopt, while "12x" gives 12.
    if (end == copy.c_str()) {
        return std::nullopt;
    }
    // The number is read with 64 bits so that the overflow can be seen here: 3000000000 becomes
    // 2147483647.
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

// The present time stays in m_tTime until a time switch replaces it. GetTime throws without that
// switch all the same.
CInkCmdLineInfo::CInkCmdLineInfo() : m_tTime(static_cast<std::int32_t>(std::time(nullptr))) {}

void CInkCmdLineInfo::LoadMessages() {
    // The order the texts are replaced in is the order of the string ids
    // the resource library is asked for.
    for (std::size_t i = 0; i < kErrors.size(); ++i) {
        texts()[i] = zoq::platform::resourceString(kErrors[i].id);
    }
}

std::string CInkCmdLineInfo::Message(std::int32_t code) {
    if (code < 1 || code > static_cast<std::int32_t>(kErrors.size())) {
        return {};
    }
    return texts()[static_cast<std::size_t>(code - 1)];
}

unsigned CInkCmdLineInfo::MessageId(std::int32_t code) {
    if (code < 1 || code > static_cast<std::int32_t>(kErrors.size())) {
        return 0;
    }
    // The ids do not run in the order of the codes: code 4 gives 2505, code 6 gives 2504.
    return kErrors[static_cast<std::size_t>(code - 1)].id;
}

void CInkCmdLineInfo::Throw(std::int32_t code) {
    throw XInkCmdLine(code, Message(code));
}

void CInkCmdLineInfo::parseParam(std::string_view param, bool isSwitch, bool isLast) {
    if (isSwitch) {
        ParseSwitch(param, isLast);
        return;
    }
    // A plain argument belongs to the switch before it when that one still waits for a value. The
    // switch "pad" followed by "3" takes two calls: the first leaves kPad pending, the second
    // stores 3 in m_nPad.
    const std::uint32_t pending = m_nPendingSwitch;
    if (pending == kUpload || pending == kRefresh) {
        m_strFileName = std::string(param);
    } else if (pending == kPad || pending == kPage || pending == kTime) {
        const std::optional<std::int32_t> number = readNumber(param);
        if (pending == kPad) {
            if (!number) {
                Throw(4);
            }
            m_nPad = *number;
        } else if (pending == kPage) {
            if (!number) {
                Throw(6);
            }
            m_nPage = *number;
        } else {
            if (!number) {
                Throw(7);
            }
            m_tTime = *number;
        }
    }
    // A value that has been used up stops here and must not reach the framework's parser as well.
    if (pending != 0) {
        m_nPendingSwitch = 0;
        return;
    }
    ParseFramework(param, false, isLast);
}

void CInkCmdLineInfo::ParseSwitch(std::string_view param, bool isLast) {
    m_nPendingSwitch = 0;
    std::uint32_t bit = 0;
    // Only the start of the switch is compared, so "up" and "UPLOAD" are the same, and whatever
    // begins with t counts as the time switch. Each of these needs a value after it, so being last
    // is an error.
    if (startsWithNoCase(param, "up")) {
        if (isLast) {
            Throw(2);
        }
        // This runs before the new bit goes into m_nFlags, so it sees earlier switches only. A
        // second file switch, or one after a stored file name, ends in error 1.
        CheckFileOpenSwitch();
        bit = kUpload;
    } else if (startsWithNoCase(param, "ref")) {
        if (isLast) {
            Throw(3);
        }
        CheckFileOpenSwitch();
        bit = kRefresh;
    } else if (startsWithNoCase(param, "pad")) {
        if (isLast) {
            Throw(4);
        }
        CheckFileOpenSwitch();
        bit = kPad;
    } else if (startsWithNoCase(param, "page")) {
        if (isLast) {
            Throw(6);
        }
        CheckGotoPageSwitch();
        bit = kPage;
    } else if (startsWithNoCase(param, "t")) {
        if (isLast) {
            Throw(7);
        }
        CheckGotoPageSwitch();
        bit = kTime;
    }
    if (bit == 0) {
        ParseFramework(param, true, isLast);
        return;
    }
    m_nPendingSwitch = bit;
    m_nFlags |= bit;
}

void CInkCmdLineInfo::ParseFramework(std::string_view param, bool isSwitch, bool isLast) {
    m_nPendingSwitch = 0;
    // The base goes first because it may fill m_strFileName, which the check below reads.
    CommandLineInfo::parseParam(param, isSwitch, isLast);
    if (isLast && HasGotoPageSwitch() && m_strFileName.empty()) {
        Throw(5);
    }
}

void CInkCmdLineInfo::CheckFileOpenSwitch() const {
    if ((m_nFlags & (kUpload | kRefresh | kPad)) != 0 || !m_strFileName.empty()) {
        Throw(1);
    }
}

void CInkCmdLineInfo::CheckGotoPageSwitch() const {
    if ((m_nFlags & (kPage | kTime)) != 0) {
        Throw(5);
    }
}

bool CInkCmdLineInfo::HasFileOpenSwitch() const {
    return (m_nFlags & (kUpload | kRefresh | kPad)) != 0;
}

bool CInkCmdLineInfo::HasGotoPageSwitch() const {
    return (m_nFlags & (kPage | kTime)) != 0;
}

std::int32_t CInkCmdLineInfo::GetPad() const {
    // Throwing keeps a caller from taking the initial 0 for a number that was given.
    if ((m_nFlags & kPad) == 0) {
        Throw(4);
    }
    return m_nPad;
}

std::int32_t CInkCmdLineInfo::GetPage() const {
    if ((m_nFlags & kPage) == 0) {
        Throw(6);
    }
    return m_nPage;
}

std::int32_t CInkCmdLineInfo::GetTime() const {
    if ((m_nFlags & kTime) == 0) {
        Throw(7);
    }
    return m_tTime;
}

bool CInkCmdLineInfo::IsFileNameOnly() const {
    // Upload and refresh store their file in m_strFileName too, so the name alone does not tell
    // the cases apart.
    return !HasFileOpenSwitch() && !m_strFileName.empty();
}
