/*
 * Rewrites a stream of EUC-CN bytes as HZ, one byte at a time. Two flags carry the state between
 * calls: whether a section is open, and whether a lead byte waits for its second half. Pieces may
 * therefore be cut inside a pair. For example, B0 A1 41 comes out as "~{0!~}A".
 */
#include "hz_write.h"

namespace cjkconv {

namespace {

// The most that one input byte writes: "~}" before "~~".
constexpr std::size_t kMostPerByte = 4;
constexpr char kTilde = '~', kOpen = '{', kClose = '}';

char seven_bit(char byte) { return static_cast<char>(static_cast<unsigned char>(byte) & 0x7F); }

} // namespace

StreamStatus HzWriteStage::put(std::span<const char> bytes) {
    for (char byte : bytes) {
        // write() checks no bounds, so room for the worst case is made first: "~{" and a pair, or
        // "~}" and "~~", four bytes each. The buffer must hold at least that many.
        if (buffer_.size() - used_ < kMostPerByte)
            if (StreamStatus status = flush(); !status.ok())
                return status;
        if (lead_pending_) {
            if (!in_section_) {
                write(kTilde);
                write(kOpen);
                in_section_ = true;
            }
            write(seven_bit(lead_));
            write(seven_bit(byte));
            lead_pending_ = false;
        } else if (static_cast<unsigned char>(byte) >= 0x80) {
            // Nothing is written yet: the section opens only once the second byte has come.
            lead_ = byte;
            lead_pending_ = true;
        } else {
            if (in_section_) {
                write(kTilde);
                write(kClose);
                in_section_ = false;
            }
            write(byte);
            if (byte == kTilde)
                write(kTilde);
        }
    }
    return flush();
}

// Unlike finish(), this does not tell the next stage that the text has ended.
StreamStatus HzWriteStage::close_section() {
    if (in_section_) {
        if (buffer_.size() - used_ < 2)
            if (StreamStatus status = flush(); !status.ok())
                return status;
        write(kTilde);
        write(kClose);
        in_section_ = false;
    }
    lead_pending_ = false;  // never: the input is whole characters
    return flush();
}

StreamStatus HzWriteStage::finish() {
    if (StreamStatus status = close_section(); !status.ok())
        return status;
    return next_.finish();
}

StreamStatus HzWriteStage::flush() {
    if (used_ == 0)
        return {};
    const std::size_t count = used_;
    // Cleared before the call, so bytes whose passing on failed are not sent twice.
    used_ = 0;
    return next_.put(buffer_.first(count));
}

} // namespace cjkconv
