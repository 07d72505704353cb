#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumcore/base/HandleVector.h"
#include "lumcore/index/ScribbleAttributeIndex.h"
#include "lumcore/index/ScribbleAttributeIndexEntry.h"

namespace Lumora {

// A word index over the label texts of the indexes it follows: each token of
// an entry's text maps to the entry, once per occurrence. Tokens are cut at
// punctuation and spaces and keep their case.
class TokenIndex {
public:
    // The entries found for a token, read from `position` on.
    class TokenReferenceIterator {
    public:
        bool hasMore() const { return position < matches.size(); }
        Handle<ScribbleAttributeIndexEntry> next() { return matches.at(position++); }
        std::int32_t size() const { return matches.size(); }

        HandleVector<ScribbleAttributeIndexEntry> matches{10};
        std::int32_t position = 0;
    };

    TokenIndex();
    explicit TokenIndex(const ScribbleAttributeIndex& index);
    TokenIndex(const TokenIndex& other);
    TokenIndex& operator=(const TokenIndex& other);
    ~TokenIndex();

    // Indexes the entries the index has and follows it for new ones.
    void addIndex(const ScribbleAttributeIndex& index);
    // Stops following the index and drops the tokens of its entries; an
    // index not followed changes nothing.
    void removeIndex(const ScribbleAttributeIndex& index);
    void addTokens(Handle<ScribbleAttributeIndexEntry>& entry);
    void removeTokens(Handle<ScribbleAttributeIndexEntry>& entry);
    // Also reports the number of matches on standard error.
    TokenReferenceIterator findToken(const std::string& token) const;

    // The tokens of a text, in text order, empty ones left out.
    static std::vector<std::string> tokensOf(const std::string& text);

private:
    class TokenIndexListener;

    void follow(ScribbleAttributeIndex& index);
    void stopFollowingAll();

    std::vector<ScribbleAttributeIndex> indexes_;
    // Whether the index at the same position is still followed; a removed
    // index stays held, unfollowed.
    std::vector<bool> followed_;
    std::multimap<std::string, Handle<ScribbleAttributeIndexEntry>> tokens_;
    Handle<TokenIndexListener> listener_;
};

}  // namespace Lumora
