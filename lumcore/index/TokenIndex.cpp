/*
 * Keeps a multimap from each word of a label's text to the index entry that carries it, and keeps
 * it in step with the indexes it follows. Adding an index reads the entries it already has, then
 * registers one listener that passes later additions and deletions to the same add and remove
 * routines. Both routines split the text with the same tokenizer, so an entry's text has to be the
 * same at removal as it was when added. The held indexes and their followed flags are parallel
 * lists, matched by position.
 */
#include "lumcore/index/TokenIndex.h"

#include <cstring>
#include <string_view>

#include "lumcore/index/ScribbleAttributeIndexListener.h"
#include "platform/log/Log.h"

namespace Lumora {

namespace {

constexpr zoq::platform::log::Category kLog{"zoq.lumcore.index"};

// Tab, newline and underscore are not in this set, so they stay inside tokens, while a hyphen or
// apostrophe splits a word.
constexpr std::string_view separators = " ,.<>/?'\";:[{]}\\|-=+)(*&^%$#@!~`";

bool isSeparator(char c) {
    return separators.find(c) != std::string_view::npos;
}

}  // namespace

// Refers back to its token index without holding it; the token index clears
// the reference when it goes.
class TokenIndex::TokenIndexListener : public ScribbleAttributeIndexListener {
public:
    explicit TokenIndexListener(TokenIndex* owner) : owner_(owner) {}

    // After this the update callbacks do nothing, so a listener that outlives its owner never
    // reaches a destroyed object.
    void detach() { owner_ = nullptr; }

    void updateEntryAdded(Handle<ScribbleAttributeIndexEntry>& entry, const Bytes&) override {
        if (owner_) {
            owner_->addTokens(entry);
        }
    }
    void updateEntryDeleted(Handle<ScribbleAttributeIndexEntry>& entry, std::int32_t,
                            const Bytes&) override {
        if (owner_) {
            owner_->removeTokens(entry);
        }
    }
    // A modified entry has moved; its text is the same.
    void updateEntryModified(Handle<ScribbleAttributeIndexEntry>&, const Bytes&) override {}

private:
    ~TokenIndexListener() override = default;

    TokenIndex* owner_;
};

TokenIndex::TokenIndex() : listener_(makeHandle<TokenIndexListener>(this)) {}

// Delegating first makes sure the listener exists before addIndex registers it.
TokenIndex::TokenIndex(const ScribbleAttributeIndex& index) : TokenIndex() {
    addIndex(index);
}

// The copy needs its own listener because each listener points at a single owner. The tokens are
// copied, not rebuilt, so only the registrations have to be made again.
TokenIndex::TokenIndex(const TokenIndex& other)
    : indexes_(other.indexes_),
      followed_(other.followed_),
      tokens_(other.tokens_),
      listener_(makeHandle<TokenIndexListener>(this)) {
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (followed_[i]) {
            indexes_[i].addListener(listener_);
        }
    }
}

TokenIndex& TokenIndex::operator=(const TokenIndex& other) {
    if (this == &other) {
        return *this;
    }
    // Must run before the lists are replaced, as the old indexes can no longer be reached
    // afterwards.
    stopFollowingAll();
    indexes_ = other.indexes_;
    followed_ = other.followed_;
    tokens_ = other.tokens_;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (followed_[i]) {
            indexes_[i].addListener(listener_);
        }
    }
    return *this;
}

TokenIndex::~TokenIndex() {
    stopFollowingAll();
    listener_->detach();
}

void TokenIndex::stopFollowingAll() {
    const Handle<ScribbleAttributeIndexListener> listener(listener_);
    for (ScribbleAttributeIndex& index : indexes_) {
        index.removeListener(listener);
    }
}

std::vector<std::string> TokenIndex::tokensOf(const std::string& text) {
    // Only the text before a zero byte counts.
    const std::string_view usable(text.c_str(), std::strlen(text.c_str()));
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // Runs one step past the end so that the last token is also emitted. For "Hi, Bob" the comma
    // at 2 yields "Hi", the space at 3 yields nothing because start is already 3, and i == 7
    // yields "Bob".
    for (std::size_t i = 0; i <= usable.size(); ++i) {
        if (i == usable.size() || isSeparator(usable[i])) {
            if (i > start) {
                tokens.emplace_back(usable.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return tokens;
}

void TokenIndex::addIndex(const ScribbleAttributeIndex& index) {
    indexes_.push_back(index);
    followed_.push_back(true);
    // Refers into the vector, so it is valid only until the next push_back.
    ScribbleAttributeIndex& held = indexes_.back();
    for (std::int32_t i = 0; i < held.size(); ++i) {
        Handle<ScribbleAttributeIndexEntry> entry = held.getEntryAt(i);
        addTokens(entry);
    }
    held.addListener(listener_);
}

void TokenIndex::removeIndex(const ScribbleAttributeIndex& index) {
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (followed_[i] && indexes_[i] == index) {
            indexes_[i].removeListener(listener_);
            // The slot is kept and only its flag cleared, so positions in both lists still match.
            followed_[i] = false;
            for (std::int32_t k = 0; k < index.size(); ++k) {
                Handle<ScribbleAttributeIndexEntry> entry = index.getEntryAt(k);
                removeTokens(entry);
            }
            return;
        }
    }
}

void TokenIndex::addTokens(Handle<ScribbleAttributeIndexEntry>& entry) {
    if (!entry) {
        return;
    }
    for (std::string& token : tokensOf(entry->getText())) {
        // A multimap keeps equal keys in insertion order.
        tokens_.emplace(std::move(token), entry);
    }
}

// The scan runs from the token's first key to the end of the map, not just over equal keys. For
// the text "a b", the pass for "a" also erases the entry under "b", and the pass for "b" then
// finds no pair of this entry left.
void TokenIndex::removeTokens(Handle<ScribbleAttributeIndexEntry>& entry) {
    if (!entry) {
        return;
    }
    for (const std::string& token : tokensOf(entry->getText())) {
        auto at = tokens_.lower_bound(token);
        if (at == tokens_.end() || at->first != token) {
            continue;
        }
        while (at != tokens_.end()) {
            at = at->second == entry ? tokens_.erase(at) : std::next(at);
        }
    }
}

// Matches whole tokens exactly, including case. An entry whose text repeats the token is returned
// once per occurrence.
TokenIndex::TokenReferenceIterator TokenIndex::findToken(const std::string& token) const {
    TokenReferenceIterator found;
    const auto [first, last] = tokens_.equal_range(token);
    for (auto at = first; at != last; ++at) {
        found.matches.add(at->second);
    }
    zoq::platform::log::info(kLog, found.matches.size(), " matching entries...");
    return found;
}

}  // namespace Lumora
