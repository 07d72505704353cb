#include <cstdio>
#include <string>

#include "platform/bytes/ByteOrder.h"
#include "quenby/receiver/UploadProtocol.h"
#include "quenby/receiver/UploadReceiver.h"
#include "quenby/receiver/UploadSession.h"

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr int kMaxNaks = 5;
constexpr int kMaxHeaderRepeats = 5;
constexpr std::uint32_t kMaxBlock = 2048;

// The optional text log of 2.x sessions, appended to.
class SessionLog {
public:
    explicit SessionLog(const std::optional<std::string>& path)
        : file_(path ? std::fopen(path->c_str(), "a") : nullptr) {}
    ~SessionLog() {
        if (file_) {
            std::fclose(file_);
        }
    }
    SessionLog(const SessionLog&) = delete;
    SessionLog& operator=(const SessionLog&) = delete;

    void line(const char* text) {
        if (file_) {
            std::fputs(text, file_);
        }
    }
    template <class... Args>
    void format(const char* pattern, Args... args) {
        if (file_) {
            std::fprintf(file_, pattern, args...);
        }
    }
    void packet(const UploadSession::Bytes& bytes) {
        if (!file_) {
            return;
        }
        std::fprintf(file_, ">>>> Received Packet of length: %d bytes.\n",
                     static_cast<int>(bytes.size()));
        for (std::size_t i = 0; i < bytes.size(); i += 16) {
            std::fputs("     ", file_);
            for (std::size_t j = i; j < bytes.size() && j < i + 16; ++j) {
                std::fprintf(file_, "%2.2x ", bytes[j]);
            }
            std::fputc('\n', file_);
        }
    }

private:
    std::FILE* file_;
};

// Second-generation notepads: framed stream-2 packets, numbered blocks of at
// most 2048 bytes, and a session that restarts when the header comes again.
class SessionV2 {
public:
    SessionV2(UploadSessionHost& receiver, KxConnection& connection)
        : session_(receiver, connection, false), log_(receiver.sessionLogPath()) {}

    void run(UploadSession::Bytes packet) {
        log_.line("{{{{ Start of a Session.\n");
        log_.packet(packet);
        bool first = true;
        const UploadSession::Outcome outcome = loop(packet, first);
        log_.line("}}}} End of a Session.\n");
        session_.finish(outcome);
    }

private:
    enum class Result { Good, Bad, Done, Again };

    UploadSession::Outcome loop(UploadSession::Bytes& packet, bool first) {
        while (true) {
            if (!first) {
                if (!session_.next(&packet)) {
                    log_.line("**** ABORTING - Timedout.\n");
                    session_.fail(kErrorTimeout);
                    return UploadSession::Outcome::Failed;
                }
                log_.packet(packet);
            }
            first = false;
            Result result = handle(packet);
            while (result == Result::Again) {
                result = handle(packet);  // the restarted session's header
            }
            if (result == Result::Done) {
                return outcome_;
            }
            if (result == Result::Good) {
                naks_ = 0;
                continue;
            }
            log_.format("**** ERROR - %s.\n", reason_);
            if (naks_ < kMaxNaks) {
                session_.answer(kNak);
                ++naks_;
                log_.format("     Sending NAK and retrying again (%d).\n", naks_);
                continue;
            }
            log_.format("**** ABORTING - Retry failed. Tried %d times.\n", naks_);
            session_.fail(kStringUploadFailed);
            return UploadSession::Outcome::FailedAfterRetries;
        }
    }

    Result bad(const char* reason) {
        reason_ = reason;
        return Result::Bad;
    }

    Result done(UploadSession::Outcome outcome) {
        outcome_ = outcome;
        return Result::Done;
    }

    Result handle(const UploadSession::Bytes& p) {
        switch (phase_) {
            case Phase::Header:
                return handleHeader(p);
            case Phase::Blocks:
                return handleBlock(p);
            case Phase::Complete:
                break;
        }
        // The closing packet: neither checked nor answered.
        return done(UploadSession::Outcome::Complete);
    }

    Result handleHeader(const UploadSession::Bytes& p) {
        expected_ = 0;
        if (p.size() < 5) {
            return bad("NOP Packet length is less than 5 bytes");
        }
        if (p[0] != 0x02) {
            return bad("Packet does not start with NOP");
        }
        session_.announce(zoq::platform::getBe32(&p[1]));
        if (!session_.askPath()) {
            if (session_.receiver().progress().errorCode == 0) {
                log_.line("**** ABORTING - Application wants to abort.\n");
            } else {
                log_.line("**** ABORTING - Timedout.\n");
            }
            return done(UploadSession::Outcome::Failed);
        }
        if (!session_.createFile()) {
            const auto code = session_.receiver().progress().errorCode;
            log_.format("**** ABORTING - Error creating tmp. file - Error code (%d or 0x%x).\n",
                        static_cast<int>(code), code);
            return done(UploadSession::Outcome::Failed);
        }
        session_.answer(kAck);
        phase_ = Phase::Blocks;
        return Result::Good;
    }

    bool isHeaderRepeat(const UploadSession::Bytes& p) const {
        return p.size() == 5 && p[0] == 0x02 && zoq::platform::getBe32(&p[1]) == session_.total();
    }

    Result handleBlock(const UploadSession::Bytes& p) {
        if (isHeaderRepeat(p)) {
            log_.line("**** RESENDING - Resending the header.\n");
            if (++headerRepeats_ >= kMaxHeaderRepeats) {
                log_.format("**** ABORTING - Header Retry failed. Tried %d times.\n",
                            headerRepeats_);
                session_.fail(kStringUploadFailed);
                return done(UploadSession::Outcome::FailedAfterRetries);
            }
            // Counted by blocks seen, not by the block number, which wraps to 0.
            if (!blockSeen_) {
                session_.answer(kAck);
                return Result::Good;
            }
            log_.line("**** RESTARTING - Starting over this session.\n");
            session_.deleteFile();
            session_.post(kProgressRestart);
            phase_ = Phase::Header;
            blockSeen_ = false;
            return Result::Again;
        }
        headerRepeats_ = 0;
        const std::uint32_t n = std::min(kMaxBlock, session_.total() - session_.receivedBytes());
        if (p.size() < n + 4) {
            return bad("SOH Packet length is less than the required length");
        }
        const std::uint16_t block = zoq::platform::getBe16(&p[0]);
        const std::uint16_t complement = zoq::platform::getBe16(&p[2]);
        if (block != static_cast<std::uint16_t>(~complement)) {
            return bad("SOH Packet's block number does not match with the complement");
        }
        if (block == expected_) {
            if (!session_.write(&p[4], n)) {
                const auto code = session_.receiver().progress().errorCode;
                log_.format(
                    "**** ABORTING - Error writing to tmp. file - Error code (%d or 0x%x).\n",
                    static_cast<int>(code), code);
                return done(UploadSession::Outcome::Failed);
            }
            ++expected_;
            session_.received(n);
            session_.answer(kAck);
            if (session_.receivedBytes() >= session_.total()) {
                phase_ = Phase::Complete;
            }
            blockSeen_ = true;
            return Result::Good;
        }
        // The device missed our acknowledge and sent the block again.
        if (blockSeen_ && block == static_cast<std::uint16_t>(expected_ - 1)) {
            session_.answer(kAck);
            return Result::Good;
        }
        return bad("SOH Packet's block number is wrong");
    }

    enum class Phase { Header, Blocks, Complete };

    UploadSession session_;
    SessionLog log_;
    Phase phase_ = Phase::Header;
    std::uint16_t expected_ = 0;
    bool blockSeen_ = false;
    int naks_ = 0;
    int headerRepeats_ = 0;
    const char* reason_ = "";
    UploadSession::Outcome outcome_ = UploadSession::Outcome::Failed;
};

}  // namespace

bool ReceiveUploadV2(UploadSessionHost& receiver, KxConnection& connection,
                     const KxReceivedFrame& header) {
    SessionV2(receiver, connection).run(UploadSession::take(connection, header));
    return true;
}
