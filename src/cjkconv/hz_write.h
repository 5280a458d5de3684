// GB 2312 in EUC-CN form, as the library writes it, into HZ (RFC 1843).
#pragma once

#include <span>

#include "stream.h"

namespace cjkconv {

// Each run of GB 2312 pairs goes inside "~{" ... "~}" with the high bits of
// its bytes cleared; every ASCII character closes an open section first, so
// a section never holds a line end and is closed at the end of each text;
// '~' is written "~~".  This is exactly what Python's `hz` codec writes.
// Its input is EUC-CN without bad sequences (an EncodeStage comes before
// it), cut anywhere.
class HzWriteStage final : public Sink {
public:
    HzWriteStage(std::span<char> buffer, Sink& next) : buffer_(buffer), next_(next) {}

    StreamStatus put(std::span<const char> bytes) override;
    StreamStatus finish() override;
    // The text stops here without its end (a bad character): close an open
    // section so that what was written is whole HZ.
    StreamStatus close_section();

private:
    void write(char byte) { buffer_[used_++] = byte; }
    StreamStatus flush();

    std::span<char> buffer_;
    Sink& next_;
    std::size_t used_ = 0;
    bool in_section_ = false;
    bool lead_pending_ = false;  // the previous piece ended after a lead byte
    char lead_ = 0;
};

} // namespace cjkconv
