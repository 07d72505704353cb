#include "almanor/almapi32/AlmAddressIndex.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "almanor/almapi32/AlmSession.h"
#include "almanor/almutil/AlmUtil.h"

using almback::Handle;

namespace almapi {
namespace {

// Lists longer than this are damaged; reading stops there.
constexpr int kMaxElements = 4096;

std::string trimmed(const char* text) {
    if (text == nullptr) {
        return {};
    }
    while (*text == ' ') {
        ++text;
    }
    return text;
}

std::string element(Handle record, int field, int n) {
    return trimmed(static_cast<const char*>(almback::AlmFields::readElement(record, field, n)));
}

bool isList(Handle record, int field) {
    return almback::AlmSections::fieldIsList(almback::AlmRecords::section(record), field) != 0;
}

// The entries of a list field (empty ones dropped), or the one text of a text field.
std::vector<std::string> entries(Handle record, int field) {
    std::vector<std::string> out;
    if (!isList(record, field)) {
        std::string text =
            trimmed(static_cast<const char*>(almback::AlmFields::read(record, field, 0)));
        if (!text.empty()) {
            out.push_back(std::move(text));
        }
        return out;
    }
    for (int n = 0; n < kMaxElements; ++n) {
        const void* value = almback::AlmFields::readElement(record, field, n);
        if (value == nullptr) {
            break;
        }
        std::string text = trimmed(static_cast<const char*>(value));
        if (!text.empty()) {
            out.push_back(std::move(text));
        }
    }
    return out;
}

void writeList(Handle record, int field, const std::vector<std::string>& items) {
    std::string block;
    for (const std::string& item : items) {
        block += item;
        block.push_back('\0');
    }
    block.push_back('\0');
    almback::AlmFields::write(record, field, block.data(), static_cast<int>(block.size()));
}

void writeText(Handle record, int field, const std::string& text) {
    almback::AlmFields::write(record, field, text.c_str(), -1);
}

// Collating order with entries equal to one already placed dropped.
std::vector<std::string> collated(Handle file, const std::vector<std::string>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const std::string& item : items) {
        auto at = out.begin();
        bool equal = false;
        for (; at != out.end(); ++at) {
            const int c = almback::AlmCollate::collate(file, at->c_str(), item.c_str());
            if (c == 0) {
                equal = true;
                break;
            }
            if (c > 0) {
                break;
            }
        }
        if (!equal) {
            out.insert(at, item);
        }
    }
    return out;
}

std::string letterOf(Handle file, const char* cutouts, const std::string& text) {
    char letter[2] = "";
    cutoutLetter(file, cutouts, text.c_str(), letter);
    return letter;
}

std::vector<std::string> prefixed(Handle file, const char* cutouts,
                                  const std::vector<std::string>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const std::string& item : items) {
        out.push_back(letterOf(file, cutouts, item) + item);
    }
    return out;
}

// The first non-empty text of a chain of fields ("" when all are empty).
std::string firstOfChain(Handle record, std::initializer_list<int> chain) {
    for (int field : chain) {
        auto found = entries(record, field);
        if (!found.empty()) {
            return found.front();
        }
    }
    return {};
}

bool hasMark(Handle record) {
    const void* value = almback::AlmFields::read(record, 7, 0);
    if (value == nullptr) {
        return false;
    }
    int16_t mark = 0;
    std::memcpy(&mark, value, sizeof mark);
    return mark != -1;
}

// Orders and de-duplicates the categories, writing them back when that changed
// anything; the ordered list.
std::vector<std::string> orderCategories(Handle file, Handle record) {
    const std::vector<std::string> categories = entries(record, 3);
    std::vector<std::string> ordered = collated(file, categories);
    if (ordered != categories) {
        writeList(record, 3, ordered);
    }
    return ordered;
}

void wordList(Handle file, const char* cutouts, Handle record, int target, int source) {
    const std::vector<std::string> words = collated(file, entries(record, source));
    writeList(record, target,
              words.empty() ? std::vector<std::string>{"#"} : prefixed(file, cutouts, words));
}

bool flagSet(Handle record, int n) {
    const auto* flags = static_cast<const unsigned char*>(almback::AlmFields::read(record, 9, 0));
    const int size = almback::AlmFields::size(record, 9);
    if (flags == nullptr || (n + 1) * 2 > size) {
        return false;
    }
    uint16_t flag = 0;
    std::memcpy(&flag, flags + static_cast<std::ptrdiff_t>(n) * 2, sizeof flag);
    return flag != 0;
}

void nameEntries(Handle file, const char* cutouts, Handle record) {
    std::vector<std::string> collected;
    for (int n : {0, 2, 3}) {
        if (!flagSet(record, n)) {
            break;
        }
        const std::string b = element(record, 23, n);
        if (b.empty()) {
            break;
        }
        const std::string a = element(record, 24, n);
        const std::string letter = letterOf(file, cutouts, a.empty() ? b : a);
        std::string entry = letter;
        if (!a.empty()) {
            entry += a;
            entry += '\t';
        }
        entry += b;
        bool seen = false;
        for (const std::string& e : collected) {
            seen = seen || ::strcasecmp(e.c_str(), entry.c_str()) == 0;
        }
        if (!seen) {
            collected.push_back(entry);
        }
    }
    if (collected.empty()) {
        const std::string text = firstOfChain(record, {19, 17});
        collected.push_back(letterOf(file, cutouts, text) + text);
    }
    writeList(record, 68, collected);
}

// A web address without its scheme and, when its host has two dots before the
// path, without its first label.
std::string webHost(std::string text) {
    if (almutil::comparePrefix(text.c_str(), "http://", 7) == 0) {
        text.erase(0, 7);
    }
    const std::size_t slash = text.find('/');
    const std::size_t dot = text.find('.');
    if (dot != std::string::npos && dot < slash) {
        const std::size_t second = text.find('.', dot + 1);
        if (second != std::string::npos && second < slash) {
            text.erase(0, dot + 1);
        }
    }
    return text;
}

}  // namespace

void cutoutLetter(Handle file, const char* cutouts, const char* text, char out[2]) {
    const std::string_view letters = cutouts != nullptr ? cutouts : "";
    const bool empty = text == nullptr || text[0] == '\0';
    const char key[2] = {
        empty ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))), '\0'};
    const bool occurs = empty || letters.find(key[0]) != std::string_view::npos;
    char result = '\0';
    for (std::size_t i = 1; i < letters.size() && result == '\0'; ++i) {
        const char letter[2] = {letters[i], '\0'};
        const int c = almback::AlmCollate::collate(file, letter, key);
        if (c == 0) {
            result = letters[i];
        } else if (!occurs && c > 0) {
            if (i == 1) {
                break;
            }
            result = letters[i - 1];
        }
    }
    if (result == '\0') {
        result = almback::AlmLogin::backendKind() == 1 ? ' ' : (letters.empty() ? ' ' : letters[0]);
    }
    out[0] = result;
    out[1] = '\0';
}

int updateAddressIndexFields(const AlmSectionEntry& entry, Handle record) {
    if (!hasMark(record)) {
        return 0;
    }
    const Handle file = entry.file;
    const char* cutouts = entry.cutoutString;
    const bool kindOne = almback::AlmLogin::backendKind() == 1;
    const std::pair<int, int> copies[] = {{73, 23}, {74, 25}, {75, 24}, {76, 26}};
    for (const auto& [target, source] : copies) {
        writeText(record, target, element(record, source, 0));
    }
    const std::vector<std::string> before = entries(record, 3);
    const std::vector<std::string> categories = orderCategories(file, record);
    if (categories.empty()) {
        if (!kindOne) {
            writeList(record, 70, {std::string(1, cutouts[0])});
        }
    } else {
        if (!kindOne) {
            writeList(record, 70, prefixed(file, cutouts, categories));
        }
        if (kindOne) {
            return categories != before ? 1 : 0;
        }
    }
    wordList(file, cutouts, record, 69, entry.cutoutKeyField != 0 ? entry.cutoutKeyField : 31);
    writeText(record, 67, letterOf(file, cutouts, firstOfChain(record, {19, 17, 73, 74})));
    writeText(record, 71, letterOf(file, cutouts, firstOfChain(record, {17, 19, 73, 74})));
    nameEntries(file, cutouts, record);
    wordList(file, cutouts, record, 72, 35);
    wordList(file, cutouts, record, 69, entry.cutoutKeyField);
    return 1;
}

int updateWebAddressIndexFields(const AlmSectionEntry& entry, Handle record) {
    if (!hasMark(record)) {
        return 0;
    }
    const Handle file = entry.file;
    const char* cutouts = entry.cutoutString;
    const bool web = entry.type == kWebAddress;
    struct Target {
        int field;
        int chain[3];
    };
    static constexpr Target kTargets[] = {{43, {12, 14, 11}}, {44, {14, 12, 11}}};
    for (const auto& [target, chain] : kTargets) {
        int chosen = -1;
        std::vector<std::string> texts;
        for (int field : chain) {
            texts = entries(record, field);
            if (web && field == 14) {
                for (std::string& text : texts) {
                    text = webHost(text);
                }
                std::erase(texts, std::string());
            }
            if (!texts.empty()) {
                chosen = field;
                break;
            }
        }
        const std::string text = chosen >= 0 ? texts.front() : " ";
        if (!isList(record, target)) {
            writeText(record, target, letterOf(file, cutouts, text));
        } else if (chosen >= 0 && isList(record, chosen)) {
            writeList(record, target, prefixed(file, cutouts, texts));
        } else {
            writeList(record, target, {letterOf(file, cutouts, text) + text});
        }
    }
    const std::vector<std::string> categories = orderCategories(file, record);
    writeList(record, 42,
              categories.empty() ? std::vector<std::string>{std::string(1, cutouts[0])}
                                 : prefixed(file, cutouts, categories));
    return 1;
}

void searchKeyCutoutLetter(Handle file, const char* cutouts, const char* key, char out[2]) {
    std::string text = trimmed(key);
    const std::string host = webHost(text);
    // A key made only of what is stripped goes on with what follows it.
    text = host.empty() && !text.empty() ? text.substr(text.size() - 1) : host;
    cutoutLetter(file, cutouts, text.c_str(), out);
}

}  // namespace almapi
