#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Lumora {

// A word-list file and words added in memory.
class Wordlist {
public:
    Wordlist() = default;
    explicit Wordlist(const char* filename) : filename_(filename ? filename : "") {}

    void addWord(const char* word) { words_.emplace_back(word ? word : ""); }
    void addWord(const std::string& word) { words_.push_back(word); }

    const char* getFilename() const { return filename_.c_str(); }
    std::int32_t getWordCount() const { return static_cast<std::int32_t>(words_.size()); }
    std::string getWord(std::int32_t index) const {
        return words_.at(static_cast<std::size_t>(index));
    }
    bool isEmpty() const { return filename_.empty() && words_.empty(); }

private:
    std::string filename_;
    std::vector<std::string> words_;
};

// The settings of one recognition run.
class Context {
public:
    // Values go to the recognizer unchanged; 0 keeps its default.
    enum Alphabet : std::int32_t {};
    enum Coercion : std::int32_t {};

    Context() = default;

    void setAlphabet(Alphabet alphabet) { alphabet_ = alphabet; }
    Alphabet getAlphabet() const { return alphabet_; }
    void useSystemDictionary(bool use) { systemDictionary_ = use; }
    bool systemDictionaryUsed() const { return systemDictionary_; }
    void setWordlistCoercion(Coercion coercion) { coercion_ = coercion; }
    Coercion getWordlistCoercion() const { return coercion_; }
    // The ink is one word (a field that holds a single word): it is read as
    // a whole, never divided into several words.
    void setOneWord(bool oneWord) { oneWord_ = oneWord; }
    bool isOneWord() const { return oneWord_; }
    void setWordlist(const Wordlist& wordlist) { wordlist_ = wordlist; }
    const Wordlist& getWordlist() const { return wordlist_; }
    Wordlist& getWordlist() { return wordlist_; }

private:
    Alphabet alphabet_{};
    bool systemDictionary_ = true;
    Coercion coercion_{};
    bool oneWord_ = false;
    Wordlist wordlist_;
};

}  // namespace Lumora
