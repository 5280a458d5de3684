/*
 * Passes well-formed UTF-8 on unchanged and either replaces each ill-formed sequence or stops
 * there with its offset. put() lets a validator skip good text, then reads character by character
 * near the place where it stopped, and sends good bytes as whole runs. A character cut by the end
 * of a piece waits in `pending_` until complete_pending() joins it to the next piece or finish()
 * finds that the text ended inside it. `text_offset_` counts the bytes of earlier pieces, held
 * ones included.
 */
#include "utf8_check.h"

#include <cstdint>
#include <cstring>

namespace cjkconv {

namespace {

// Length of the run of ASCII bytes at the front of `bytes`, eight at a time.
std::size_t ascii_run(std::span<const unsigned char> bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        // A set top bit marks a byte outside ASCII. The mask only tells that one of the eight has
        // it; the loop below finds which.
        if (word & 0x8080808080808080u)
            break;
    }
    while (i < bytes.size() && bytes[i] < 0x80)
        ++i;
    return i;
}

std::span<const char> as_chars(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

Utf8CheckStage::Utf8CheckStage(Replacement& replacement, std::span<char> buffer, Sink& next,
                               Utf8PrefixFunction valid_prefix)
    : replacement_(replacement), valid_prefix_(valid_prefix), output_(buffer, next) {}

StreamStatus Utf8CheckStage::ill_formed(std::span<const unsigned char> bytes,
                                        std::uint64_t offset) {
    if (!replacement_.substitutes()) {
        // Keep everything before the bad bytes.
        if (StreamStatus status = output_.flush(); !status.ok())
            return status;
        return StreamStatus::bad_bytes(StreamStatus::Kind::invalid_input, offset, bytes);
    }
    return output_.put(replacement_.replace_one());
}

StreamStatus Utf8CheckStage::complete_pending(std::span<const unsigned char> bytes,
                                              std::size_t& taken) {
    // The held bytes are a well-formed start, so whatever follows, the
    // sequence they begin takes all of them.
    std::array<unsigned char, 4> joined{};
    std::memcpy(joined.data(), pending_.data(), pending_count_);
    const std::size_t added = std::min(bytes.size(), joined.size() - pending_count_);
    std::memcpy(joined.data() + pending_count_, bytes.data(), added);
    const std::span<const unsigned char> sequence(joined.data(), pending_count_ + added);
    const Utf8Sequence found = classify_utf8(sequence);
    // The held bytes are already counted in `text_offset_`, so with 100 counted and 2 held the
    // sequence starts at 98.
    const std::uint64_t offset = text_offset_ - pending_count_;
    if (found.kind == Utf8Sequence::Kind::truncated) {  // all of `bytes` and still not done
        std::memcpy(pending_.data(), joined.data(), sequence.size());
        pending_count_ = sequence.size();
        taken = bytes.size();
        return {};
    }
    // Only the part beyond the held bytes came from this piece. With E4 B8 held and AD 41
    // arriving, the length is 3, so 1 byte is taken and 41 is left to put(). It can be 0 when the
    // first new byte does not continue the sequence.
    taken = found.length - pending_count_;
    pending_count_ = 0;
    if (found.kind == Utf8Sequence::Kind::valid)
        return output_.put(as_chars(sequence.first(found.length)));
    return ill_formed(sequence.first(found.length), offset);
}

StreamStatus Utf8CheckStage::put(std::span<const char> piece) {
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(piece.data()),
                                               piece.size());
    std::size_t at = 0;
    if (pending_count_ > 0 && !bytes.empty()) {
        if (StreamStatus status = complete_pending(bytes, at); !status.ok())
            return status;
        if (pending_count_ > 0) {  // still not complete
            // This return skips the count at the end of put(), so the piece is counted here.
            text_offset_ += bytes.size();
            return {};
        }
    }
    std::size_t run_start = at;
    // Where the validator stopped, the bad sequence lies within the next
    // kUtf8PrefixLag bytes: they are read one character at a time.
    std::size_t one_by_one_until = at;
    while (at < bytes.size()) {
        if (at >= one_by_one_until) {
            at += valid_prefix_(bytes.data() + at, bytes.size() - at);
            // Up to this mark the next turns advance by ascii_run() and classify_utf8(); once `at`
            // reaches it, the validator is tried again.
            one_by_one_until = at + cjk::kUtf8PrefixLag;
        } else {
            at += ascii_run(bytes.subspan(at));
        }
        if (at == bytes.size())
            break;
        // Only when substituting: otherwise the first such byte must stop the text, which the code
        // below does. For 80 80 80, `end - at` is 3, so three are counted and the text is written
        // three times.
        if (replacement_.substitutes() && cjk::begins_no_utf8_sequence(bytes[at])) {
            // A run of bytes that begin nothing, each replaced on its own.
            std::size_t end = at + 1;
            while (end < bytes.size() && cjk::begins_no_utf8_sequence(bytes[end]))
                ++end;
            StreamStatus status;
            if (at > run_start)
                status = output_.put(as_chars(bytes.subspan(run_start, at - run_start)));
            if (status.ok())
                status = output_.put_repeated(replacement_.replace(end - at), end - at);
            if (!status.ok())
                return status;
            run_start = at = end;
            continue;
        }
        const Utf8Sequence found = classify_utf8(bytes.subspan(at));
        if (found.kind == Utf8Sequence::Kind::valid) {
            at += found.length;
            continue;
        }
        // The good bytes before the bad or cut sequence go out first, which keeps the output in
        // input order.
        if (at > run_start)
            if (StreamStatus status = output_.put(as_chars(bytes.subspan(run_start, at - run_start)));
                !status.ok())
                return status;
        if (found.kind == Utf8Sequence::Kind::truncated) {
            // These bytes cannot be judged before the next piece, so they are held and not sent.
            // Moving `run_start` and `at` to the end leaves an empty run for the put() after the
            // loop.
            std::memcpy(pending_.data(), bytes.data() + at, found.length);
            pending_count_ = found.length;
            run_start = at = bytes.size();
            break;
        }
        // `text_offset_` still stands at the start of this piece, so adding `at` gives the
        // position in the whole text.
        const StreamStatus status = replacement_.substitutes()
                                        ? output_.put(replacement_.replace_one())
                                        : ill_formed(bytes.subspan(at, found.length), text_offset_ + at);
        if (!status.ok())
            return status;
        at += found.length;
        run_start = at;
    }
    text_offset_ += bytes.size();
    if (StreamStatus status = output_.put(as_chars(bytes.subspan(run_start, at - run_start)));
        !status.ok())
        return status;
    // Nothing stays in the output buffer between two pieces; only an unfinished character is
    // carried over, in `pending_`.
    return output_.flush();
}

StreamStatus Utf8CheckStage::finish() {
    StreamStatus status;
    if (pending_count_ > 0) {
        const auto cut_off = std::span<const unsigned char>(pending_.data(), pending_count_);
        const std::uint64_t offset = text_offset_ - pending_count_;
        // Only the count is cleared: `cut_off` still views the bytes in `pending_`, which
        // bad_bytes() copies below.
        pending_count_ = 0;
        if (replacement_.substitutes()) {
            status = output_.put(replacement_.replace_one());
        } else {
            status = output_.flush();
            if (status.ok())
                status = StreamStatus::bad_bytes(StreamStatus::Kind::incomplete_input, offset,
                                                 cut_off);
        }
    }
    // Reset on failure too, so that offsets in a following text start from 0.
    text_offset_ = 0;
    if (!status.ok())
        return status;
    // A substitute written just above may still be in the buffer, and it must reach the next stage
    // before the end of the text does.
    if (StreamStatus flushed = output_.flush(); !flushed.ok())
        return flushed;
    return output_.next().finish();
}

} // namespace cjkconv
