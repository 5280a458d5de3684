#include "encode.h"

#include "core_calls.h"
#include "ks_x_1001.h"

namespace cjkconv {

namespace {

cjk::Encoder encoder_for(std::uint32_t conversion, Writing writing) {
    const cjk::Encoding* tables =
        writing == Writing::ks_x_1001_only ? &ks_x_1001_tables() : &tables_of(conversion);
    return {tables, cjk::UnicodeForm::utf8,
            writing == Writing::hz ? cjk::LegacyForm::hz : cjk::LegacyForm::plain};
}

} // namespace

EncodeStage::EncodeStage(std::uint32_t conversion, Writing writing, Replacement& replacement,
                         std::span<char> input, std::span<char> output, Sink& next)
    : encoder_(encoder_for(conversion, writing)), replacement_(replacement), input_(input),
      output_(output), next_(next) {}

StreamStatus EncodeStage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // The buffer is full only when the core took nothing of all that
        // it held: no later piece can change that.
        const std::size_t taken = input_.take(bytes);
        if (taken == 0)
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        bytes = bytes.subspan(taken);
        if (StreamStatus status = convert(); !status.ok())
            return status;
    }
    return {};
}

StreamStatus EncodeStage::finish() {
    // The input is whole characters, so the core leaves nothing over;
    // were it to, the text would end short, so that is reported.
    if (!input_.empty())
        return StreamStatus::stuck(input_.offset(), input_.bytes().size());
    if (StreamStatus ended = end_text(); !ended.ok())
        return ended;
    input_.reset();
    return next_.finish();
}

StreamStatus EncodeStage::end_text() {
    cjk::Progress ended = cjk::finish_encoding(encoder_, room(), state_);
    if (ended.stop == cjk::Stop::destination_full) {
        if (StreamStatus status = flush(); !status.ok())
            return status;
        ended = cjk::finish_encoding(encoder_, room(), state_);
    }
    used_ += ended.written;
    return flush();
}

StreamStatus EncodeStage::convert() {
    // A replacement of one byte, as legacy output has, the core writes and
    // counts itself.
    const std::string_view replacement = replacement_.text();
    const cjk::ErrorMode errors =
        replacement_.substitutes() && replacement.size() == 1
            ? cjk::substituting_counted(static_cast<unsigned char>(replacement[0]))
            : cjk::kStopAtErrors;
    while (!input_.empty()) {
        const cjk::Progress progress =
            cjk::encode(encoder_, cjkconv::bytes_of(input_.bytes()), room(), state_, errors);
        used_ += progress.written;
        input_.drop(progress.consumed);
        replacement_.replace(progress.substituted);
        switch (progress.stop) {
        case cjk::Stop::source_used_up:
            break;
        case cjk::Stop::destination_full:
            if (progress.consumed == 0 && used_ == 0)
                return StreamStatus::stuck(input_.offset(), input_.bytes().size());
            if (StreamStatus status = flush(); !status.ok())
                return status;
            break;
        case cjk::Stop::incomplete:
            return flush(); // the held bytes begin a character that the next piece completes
        case cjk::Stop::bad_sequence:
            // The input is checked UTF-8: a fault of the core.
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        case cjk::Stop::no_code:
            if (!replacement_.substitutes()) {
                if (StreamStatus status = flush(); !status.ok())
                    return status;
                return StreamStatus::no_code(progress.code_point, input_.offset());
            }
            if (StreamStatus status = replace(); !status.ok())
                return status;
            input_.drop(progress.length);
            break;
        }
    }
    return flush();
}

StreamStatus EncodeStage::replace() {
    const std::span<const char> text = replacement_.replace_one();
    if (encoder_.target == cjk::LegacyForm::plain) {
        // ASCII, which plain legacy text writes as it is.
        for (const char byte : text) {
            if (used_ == output_.size())
                if (StreamStatus status = flush(); !status.ok())
                    return status;
            output_[used_++] = byte;
        }
        return {};
    }
    // Through the encoder, so that in HZ it closes an open section as any
    // ASCII character does.
    const cjk::Encoder ascii{encoder_.tables, cjk::UnicodeForm::utf8, encoder_.target};
    for (int tries = 0; tries < 2; ++tries) {
        const cjk::Progress progress = cjk::encode(ascii, cjkconv::bytes_of(text), room(), state_,
                                                   cjk::kStopAtErrors);
        used_ += progress.written;
        if (progress.stop == cjk::Stop::source_used_up)
            return {};
        if (StreamStatus status = flush(); !status.ok())
            return status;
    }
    return StreamStatus::stuck(input_.offset(), input_.bytes().size());
}

StreamStatus EncodeStage::flush() {
    if (used_ == 0)
        return {};
    const std::size_t count = used_;
    used_ = 0;
    return next_.put(output_.first(count));
}

} // namespace cjkconv
