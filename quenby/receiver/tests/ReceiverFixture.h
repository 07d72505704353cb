#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/kxconnect/tests/KxFixture.h"
#include "device/testsupport/UploadPlayer.h"
#include "platform/testing/ManualClock.h"
#include "quenby/receiver/UploadReceiver.h"

namespace quenby::test {

using Player = kxtest::UploadPlayer;

// Records what the receiver reports; answers headers with a fresh path unless
// told to refuse or to keep the receiver waiting.
class RecordingEvents : public UploadReceiverEvents {
public:
    enum class Answer { Accept, Refuse, Never };

    explicit RecordingEvents(std::filesystem::path folder) : folder_(std::move(folder)) {}

    void uploadHeader(const UploadProgressInfo&, std::shared_ptr<UploadPathReply> reply) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(0);
        ++headers_;
        if (answer == Answer::Accept) {
            reply->accept((folder_ / ("upload" + std::to_string(headers_) + ".qbu")).string());
        } else if (answer == Answer::Refuse) {
            reply->refuse();
        } else {
            held_ = reply;  // answered never
        }
        changed_.notify_all();
    }
    void uploadProgress(int code, const UploadProgressInfo& info) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(code);
        last_ = info;
        changed_.notify_all();
    }
    void serviceRequest(int code) override {
        std::lock_guard lock(mutex_);
        services_.push_back(code);
        changed_.notify_all();
    }
    void receiverState(bool running) override {
        std::lock_guard lock(mutex_);
        states_.push_back(running);
    }

    // Waits until a final report (3, -1 or -2) came; the codes so far.
    std::vector<int> waitFinal(int ms = 5000) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] {
            return !progress_.empty() && (progress_.back() == 3 || progress_.back() < 0);
        });
        return progress_;
    }
    std::vector<int> services(std::size_t atLeast, int ms = 3000) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(ms),
                          [&] { return services_.size() >= atLeast; });
        return services_;
    }
    bool waitHeaders(int count, int ms = 3000) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms),
                                 [&] { return headers_ >= count; });
    }
    UploadProgressInfo last() {
        std::lock_guard lock(mutex_);
        return last_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        progress_.clear();
    }

    Answer answer = Answer::Accept;

private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> progress_;
    std::vector<int> services_;
    std::vector<bool> states_;
    int headers_ = 0;
    UploadProgressInfo last_;
    std::shared_ptr<UploadPathReply> held_;
};

// A host on a pseudo-terminal, a receiver started on it, and the player on
// the notepad's end. The device's silence limit is one second here.
class ReceiverFixture : public KxHostFixture {
protected:
    void SetUp() override {
        KxHostFixture::SetUp();
        UploadReceiverTiming timing;
        timing.packetTimeoutMs = 1000;
        timing.startCheckMs = 50;
        timing.clock = &clock_;
        receiver_ = std::make_unique<UploadReceiver>(events_, timing);
        ASSERT_TRUE(receiver_->Start(false));
        // The stream opens announce themselves to the notepad first.
        player_.readAnswer(300);
    }
    void TearDown() override {
        receiver_.reset();
        KxHostFixture::TearDown();
    }

    KxDataXfrStatus status() {
        KxDataXfrStatus s{};
        KxGetDataXfrStatus(&s);
        return s;
    }
    static Player::Bytes bytes(std::size_t n, std::uint8_t seed = 1) {
        Player::Bytes out(n);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<std::uint8_t>(seed + i * 7);
        }
        return out;
    }
    static Player::Bytes fileBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Player::Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // Lets the device stay silent past the packet time-out without waiting
    // for it: the receiver's clock is moved on until it answers.
    std::optional<std::uint8_t> silenceUntilAnswer() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            clock_.advance(std::chrono::milliseconds(1100));
            if (const auto answer = player_.readAnswer(100)) {
                return answer;
            }
        }
        return std::nullopt;
    }
    // The same for a device that went silent without a word: the clock is
    // moved on until the session under way ends; its progress codes.
    std::vector<int> silenceUntilTheSessionEnds() {
        for (int attempt = 0; attempt < 50; ++attempt) {
            clock_.advance(std::chrono::milliseconds(1100));
            std::vector<int> progress = events_.waitFinal(100);
            if (!progress.empty() && (progress.back() == 3 || progress.back() < 0)) {
                return progress;
            }
        }
        return events_.waitFinal(0);
    }

    zoq::test::ManualClock clock_;
    RecordingEvents events_{home_.path()};
    std::unique_ptr<UploadReceiver> receiver_;
    Player player_{pty_.master()};
};

}  // namespace quenby::test
