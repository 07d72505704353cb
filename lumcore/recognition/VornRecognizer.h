#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumcore/base/Handle.h"
#include "lumcore/base/InkArray.h"

namespace Lumora {

class Context;
class Scribble;
class VornRecognizerValue;
class Wordlist;

// Turns scribbles into text.
class Recognizer {
public:
    virtual ~Recognizer();
    virtual bool isInitialized() const = 0;
    // Stores up to `count` texts in `strings`; returns how many were stored.
    virtual std::int32_t recognize(Context& context, const InkArray<Scribble>& ink,
                                   std::string* strings, std::int32_t count) = 0;
    virtual std::int32_t recognize(const InkArray<Scribble>& ink, std::string* strings,
                                   std::int32_t count) = 0;
    virtual std::string recognize(const InkArray<Scribble>& ink) = 0;
    virtual std::string recognize(Context& context, const InkArray<Scribble>& ink) = 0;

protected:
    Recognizer() = default;
    Recognizer(const Recognizer&) = default;
    Recognizer& operator=(const Recognizer&) = default;
};

// The recognizer library loaded at run time; copies share one loaded library
// and one installed recognizer. A library that cannot be loaded, lacks a
// function this front calls, or refuses to install stays uninitialised for
// good: every operation then throws RecognitionException.
class VornRecognizer : public Recognizer {
public:
    explicit VornRecognizer(const std::string& library);
    VornRecognizer(const VornRecognizer& other);
    VornRecognizer& operator=(const VornRecognizer& other);
    ~VornRecognizer() override;

    bool isInitialized() const override;
    std::int32_t recognize(Context& context, const InkArray<Scribble>& ink, std::string* strings,
                           std::int32_t count) override;
    std::int32_t recognize(const InkArray<Scribble>& ink, std::string* strings,
                           std::int32_t count) override;
    std::string recognize(const InkArray<Scribble>& ink) override;
    std::string recognize(Context& context, const InkArray<Scribble>& ink) override;

    bool wordlistContains(const Wordlist& wordlist, const std::string& word);
    // Adds the words to the list read from the word list's file and writes
    // that file; `wordlist` itself does not change.
    void addToWordlist(const Wordlist& wordlist, const std::vector<std::string>& words);
    void writeWordlist(const Wordlist& wordlist, const std::string& filename);

private:
    const VornRecognizerValue& checked() const;

    Handle<VornRecognizerValue> value_;
};

// The process-wide default recognizer on "vorn.dll", made on first use.
class Recognition {
public:
    Recognition() = delete;

    static bool isInitialized();
    static std::string recognize(Context& context, const InkArray<Scribble>& ink);
    static std::string recognize(const InkArray<Scribble>& ink);
    static std::int32_t recognize(Context& context, const InkArray<Scribble>& ink,
                                  std::string* strings, std::int32_t count);
    // Drops the default recognizer; the next use loads the library again.
    static void cleanUp();

private:
    static VornRecognizer& instance();
};

}  // namespace Lumora
