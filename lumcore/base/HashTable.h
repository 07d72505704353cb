#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lumcore/base/Exception.h"

namespace Lumora {

namespace detail {
// The classic ELF string hash, with each key byte taken as a signed 8-bit
// number whatever the platform's char signedness, so that every table puts a
// key in the same bucket everywhere.
std::uint32_t hashKey(std::string_view key);
}  // namespace detail

// A string-keyed table with a fixed number of buckets (never rehashed) that
// also keeps its entries in insertion order for enumeration.
template <class T>
class HashTable {
    struct Node;

public:
    static constexpr std::int32_t defaultBucketCount = 17;

    class Enumeration {
    public:
        bool hasMore() const { return current_ != nullptr; }
        void advance() {
            if (current_) {
                current_ = current_->newer;
            }
        }
        std::string key() const { return node().key; }
        const T& value() const { return node().value; }

    private:
        friend class HashTable;
        explicit Enumeration(const Node* first) : current_(first) {}
        const Node& node() const {
            if (!current_) {
                throw HashTableException("no more entries!");
            }
            return *current_;
        }
        const Node* current_;
    };

    explicit HashTable(std::int32_t bucketCount = defaultBucketCount)
        : bucketCount_(bucketCount > 0 ? bucketCount : defaultBucketCount),
          buckets_(std::make_unique<std::unique_ptr<Node>[]>(bucketCount_)) {}

    HashTable(const HashTable& other) : HashTable(other.bucketCount_) {
        for (const Node* n = other.oldest_; n; n = n->newer) {
            put(n->key, n->value);
        }
    }

    HashTable& operator=(const HashTable& other) {
        if (this != &other) {
            HashTable copy(other);
            swap(copy);
        }
        return *this;
    }

    ~HashTable() { removeAll(); }

    // Enters the value, or replaces the value of a present key in place (the
    // entry keeps its position in insertion order). Returns the value entered.
    T put(const std::string& key, const T& value) {
        if (Node* node = lookup(key)) {
            node->value = value;
            return node->value;
        }
        std::unique_ptr<Node>& head = buckets_[bucketOf(key)];
        auto node = std::make_unique<Node>(key, value);
        node->nextInBucket = std::move(head);
        node->older = newest_;
        head = std::move(node);
        Node* added = head.get();
        if (newest_) {
            newest_->newer = added;
        } else {
            oldest_ = added;
        }
        newest_ = added;
        ++count_;
        return added->value;
    }

    void remove(const std::string& key) {
        std::unique_ptr<Node>* link = &buckets_[bucketOf(key)];
        while (*link) {
            if ((*link)->key != key) {
                link = &(*link)->nextInBucket;
                continue;
            }
            Node* node = link->get();
            (node->older ? node->older->newer : oldest_) = node->newer;
            (node->newer ? node->newer->older : newest_) = node->older;
            *link = std::move(node->nextInBucket);
            --count_;
        }
    }

    // The value of the key, or null when the key is absent.
    const T* find(const std::string& key) const {
        const Node* node = lookup(key);
        return node ? &node->value : nullptr;
    }
    T* find(const std::string& key) {
        Node* node = lookup(key);
        return node ? &node->value : nullptr;
    }

    bool contains(const std::string& key) const { return lookup(key) != nullptr; }

    T get(const std::string& key) const {
        const Node* node = lookup(key);
        if (!node) {
            throw KeyNotFoundException(key + " was not found");
        }
        return node->value;
    }

    void removeAll() {
        for (std::int32_t b = 0; b < bucketCount_; ++b) {
            // Unlinks the chain node by node, so long chains need no deep recursion.
            std::unique_ptr<Node> node = std::move(buckets_[b]);
            while (node) {
                node = std::move(node->nextInBucket);
            }
        }
        oldest_ = newest_ = nullptr;
        count_ = 0;
    }

    std::int32_t count() const { return count_; }
    std::int32_t bucketCount() const { return bucketCount_; }

    Enumeration getEnumeration() const { return Enumeration(oldest_); }

    void swap(HashTable& other) noexcept {
        std::swap(bucketCount_, other.bucketCount_);
        std::swap(count_, other.count_);
        std::swap(buckets_, other.buckets_);
        std::swap(oldest_, other.oldest_);
        std::swap(newest_, other.newest_);
    }

private:
    struct Node {
        Node(const std::string& k, const T& v) : key(k), value(v) {}
        std::string key;
        T value;
        std::unique_ptr<Node> nextInBucket;
        Node* older = nullptr;
        Node* newer = nullptr;
    };

    std::int32_t bucketOf(std::string_view key) const {
        return static_cast<std::int32_t>(detail::hashKey(key) %
                                         static_cast<std::uint32_t>(bucketCount_));
    }

    Node* lookup(const std::string& key) const {
        for (Node* n = buckets_[bucketOf(key)].get(); n; n = n->nextInBucket.get()) {
            if (n->key == key) {
                return n;
            }
        }
        return nullptr;
    }

    std::int32_t bucketCount_;
    std::int32_t count_ = 0;
    std::unique_ptr<std::unique_ptr<Node>[]> buckets_;
    Node* oldest_ = nullptr;
    Node* newest_ = nullptr;
};

}  // namespace Lumora
