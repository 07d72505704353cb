#include "platform/bytes/ByteOrder.h"
#include "quenby/receiver/UploadProtocol.h"
#include "quenby/receiver/UploadReceiver.h"
#include "quenby/receiver/UploadSession.h"

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr int kMaxNaks = 5;

std::uint8_t xorOf(const std::uint8_t* p, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= p[i];
    }
    return x;
}

// First-generation notepads: unframed packets, each answered with one byte.
class SessionV1 {
public:
    SessionV1(UploadSessionHost& receiver, KxConnection& connection)
        : session_(receiver, connection, true) {}

    void run(const UploadSession::Bytes& header) {
        UploadSession::Bytes packet = header;
        bool first = true;
        while (true) {
            if (!first && !session_.next(&packet)) {
                session_.fail(kErrorTimeout);
                return session_.finish(UploadSession::Outcome::Failed);
            }
            first = false;
            const Result result = handle(packet);
            if (result == Result::Done) {
                return session_.finish(outcome_);
            }
            if (result == Result::Good) {
                naks_ = 0;
                continue;
            }
            if (naks_ < kMaxNaks) {
                session_.answer(kNak);
                ++naks_;
                continue;
            }
            session_.fail(kStringUploadFailed);
            return session_.finish(UploadSession::Outcome::FailedAfterRetries);
        }
    }

private:
    enum class Result { Good, Bad, Done };

    Result handle(const UploadSession::Bytes& p) {
        if (p.empty()) {
            return Result::Bad;
        }
        switch (p[0]) {
            case 0x02:
                return handleHeader(p);
            case 0x01:
                return handleBlock(p);
            case 0x07:
                if (session_.receivedBytes() == session_.total()) {
                    outcome_ = UploadSession::Outcome::Complete;
                } else {
                    // Data went missing: no retry can bring it back.
                    session_.fail(kStringUploadFailed);
                    outcome_ = UploadSession::Outcome::FailedAfterRetries;
                }
                return Result::Done;
            default:
                return Result::Bad;
        }
    }

    Result handleHeader(const UploadSession::Bytes& p) {
        if (headerAccepted_) {
            return Result::Bad;
        }
        if (p.size() < 6 || xorOf(&p[1], 4) != p[5]) {
            return Result::Bad;
        }
        session_.announce(zoq::platform::getBe32(&p[1]));
        if (!session_.askPath() || !session_.createFile()) {
            outcome_ = UploadSession::Outcome::Failed;
            return Result::Done;
        }
        session_.answer(kAck);
        headerAccepted_ = true;
        return Result::Good;
    }

    Result handleBlock(const UploadSession::Bytes& p) {
        if (!headerAccepted_ || p.size() < 5 || p[1] != static_cast<std::uint8_t>(~p[2]) ||
            p[1] != expected_) {
            return Result::Bad;
        }
        const std::size_t length = zoq::platform::getBe16(&p[3]);
        if (p.size() < length + 6 || xorOf(&p[5], length) != p[5 + length]) {
            return Result::Bad;
        }
        if (!session_.write(&p[5], length)) {
            outcome_ = UploadSession::Outcome::Failed;
            return Result::Done;
        }
        ++expected_;
        session_.received(static_cast<std::uint32_t>(length));
        session_.answer(kAck);
        return Result::Good;
    }

    UploadSession session_;
    bool headerAccepted_ = false;
    std::uint8_t expected_ = 0;
    int naks_ = 0;
    UploadSession::Outcome outcome_ = UploadSession::Outcome::Failed;
};

}  // namespace

bool ReceiveUploadV1(UploadSessionHost& receiver, KxConnection& connection,
                     const KxReceivedFrame& header) {
    const UploadSession::Bytes first = UploadSession::take(connection, header);
    SessionV1(receiver, connection).run(first);
    return true;
}
