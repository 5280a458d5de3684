#include "decode.h"

#include <cstring>

#include "cjkcodeshims.h"
#include "library_marker.h"

namespace cjkconv {

namespace {

constexpr unsigned char kTilde = '~', kOpenGb = '{', kCloseGb = '}';

bool is_line_end(unsigned char b) { return b == '\n' || b == '\r'; }

// The HZ escapes that the library takes without writing anything.
bool writes_nothing(char first, char second) {
    const auto next = static_cast<unsigned char>(second);
    return first == static_cast<char>(kTilde) &&
           (next == kOpenGb || next == kCloseGb || is_line_end(next));
}

// Outside a GB section 0x80 and 0xFF begin no character: each is a bad
// sequence of its own, which needs no library call (whose substitution path
// is slower than its conversion of good text).
bool is_stray(char byte) {
    return static_cast<unsigned char>(byte) == 0x80 || static_cast<unsigned char>(byte) == 0xFF;
}

std::size_t utf8_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3; }

// Whether `second` cannot be the trail of the pair that `first` begins, so
// that `first` alone is the bad sequence.  In plain text a pair's trail is
// `lowest_trail` to 0xFE; inside an HZ GB section a line end ends the
// section.
bool lead_cannot_take(unsigned char first, unsigned char second, bool in_gb_section,
                      unsigned char lowest_trail) {
    if (in_gb_section)
        return first != kTilde && !is_line_end(first) && is_line_end(second);
    return first >= 0x81 && first <= 0xFE && (second < lowest_trail || second == 0xFF);
}

// One unit of decoded input: a character, an escape, or a bad sequence.
struct Unit {
    std::size_t in_begin, in_length;  // where it is in the source
    std::span<const char> text;       // what it writes; empty for an escape
    bool bad;                         // the library wrote the marker for it
};

// Visits the units of `source` with what the library wrote for each in
// `decoded`, starting in or out of a GB section.  This follows how the
// library cuts its input into pairs and escapes; which pairs have a code
// only the library knows, and `decoded` tells.  Stops when `visit` returns
// false.
template <typename Visit>
void for_each_unit(std::span<const char> source, std::span<const char> decoded, bool in_gb,
                   const LegacyEncoding& encoding, Visit&& visit) {
    const bool hz_escapes = encoding.tildes == TildeReading::hz_escape;
    std::size_t in = 0, out = 0;
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(source[at]); };
    auto unit = [&](std::size_t in_length, std::size_t out_length, bool bad) {
        const Unit found{in, in_length, bad ? std::span<const char>() : decoded.subspan(out, out_length),
                         bad};
        in += in_length;
        out += out_length;
        return visit(found);
    };
    auto character = [&](std::size_t in_length) {
        if (out >= decoded.size())
            return false;  // never: the library writes something for every character
        const auto lead = static_cast<unsigned char>(decoded[out]);
        if (lead != kLibraryMarkerByte)
            return unit(in_length, utf8_length(lead), false);
        if (in_length == 1 ||
            !lead_cannot_take(byte(in), byte(in + 1), in_gb, encoding.lowest_trail))
            return unit(in_length, 1, true);
        // The library took the byte after the lead with it.  Read alone, it
        // is a stray 0xFF or, being ASCII, itself.
        if (!unit(1, 1, true))
            return false;
        if (byte(in) == kLibraryMarkerByte)
            return unit(1, 0, true);
        const Unit itself{in, 1, source.subspan(in, 1), false};
        ++in;
        return visit(itself);
    };

    bool go_on = true;
    while (go_on && in < source.size()) {
        const unsigned char b = byte(in);
        if (hz_escapes && b == kTilde) {
            const unsigned char next = byte(in + 1);  // an escape is consumed whole
            if (next == kOpenGb || next == kCloseGb || is_line_end(next)) {
                if (!is_line_end(next))
                    in_gb = next == kOpenGb;
                go_on = unit(2, 0, false);
            } else if (in_gb) {
                go_on = character(2);  // '~' begins a pair
            } else if (next == kTilde) {
                go_on = unit(2, 1, false);
            } else if (next < 0x80) {
                go_on = unit(2, 2, false);
            } else {
                // The '~' stays; the library replaced the byte after it.
                go_on = unit(1, 1, false) && unit(1, 1, true);
            }
        } else if (in_gb) {
            if (is_line_end(b)) {
                in_gb = false;
                go_on = unit(1, 1, false);
            } else {
                go_on = character(2);
            }
        } else if (b < 0x80) {
            go_on = unit(1, 1, false);
        } else {
            go_on = character(b == 0x80 || b == 0xFF ? 1 : 2);
        }
    }
}

} // namespace

DecodeStage::DecodeStage(LegacyEncoding encoding, Replacement& replacement, std::span<char> input,
                         std::span<char> output, std::span<char> collect, Sink& next)
    : encoding_(encoding), replacement_(replacement), input_(input), output_(output),
      collector_(collect, next) {}

StreamStatus DecodeStage::put(std::span<const char> bytes) {
    while (!bytes.empty()) {
        // The buffer is full only when the library took nothing of all
        // that it held: no later piece can change that.
        const std::size_t taken = input_.take(bytes);
        if (taken == 0)
            return StreamStatus::stuck(input_.offset(), input_.bytes().size());
        bytes = bytes.subspan(taken);
        if (StreamStatus status = convert(false); !status.ok())
            return status;
    }
    return {};
}

StreamStatus DecodeStage::finish() {
    StreamStatus status = convert(true);
    input_.reset();
    state_ = 0;
    forwarded_ = 0;
    if (!status.ok())
        return status;
    if (StreamStatus flushed = collector_.flush(); !flushed.ok())
        return flushed;
    return collector_.next().finish();
}

bool DecodeStage::call(std::span<const char> source, std::size_t& consumed, std::size_t& written) {
    std::int32_t source_count = as_library_count(source.size());
    std::int32_t room = as_library_count(output_.size());
    if (wrapper_to_utf8(encoding_.conversion, source.data(), &source_count, output_.data(), &room,
                        &state_, kLibraryMarker) != 0)
        return false;
    consumed = static_cast<std::size_t>(source_count);
    written = static_cast<std::size_t>(room);
    return true;
}

StreamStatus DecodeStage::convert(bool at_end) {
    while (!input_.empty()) {
        if (state_ == 0 && is_stray(input_.bytes()[0])) {
            if (StreamStatus status = stray_bytes(); !status.ok())
                return status;
            continue;
        }
        if (encoding_.tildes == TildeReading::kept_from_library &&
            static_cast<unsigned char>(input_.bytes()[0]) == kTilde) {
            if (StreamStatus status = tildes(); !status.ok())
                return status;
            continue;
        }
        std::span<const char> source = input_.bytes();
        if (encoding_.tildes == TildeReading::kept_from_library) {
            // Conversion 16 always reads '~' as the start of an HZ escape
            // ("~{" would open a GB section, "~~" give one '~', '~' and a
            // line end vanish), and plain EUC-CN has no escapes.  So the
            // library never sees a '~' where a character begins: each call
            // ends in front of the next one, and tildes() writes it.  A '~'
            // can be nothing else: an ASCII byte is never an EUC-CN trail
            // byte (lowest_trail), so a lead byte before it is bad alone.
            if (const void* tilde = std::memchr(source.data(), kTilde, source.size()))
                source = source.first(static_cast<std::size_t>(static_cast<const char*>(tilde) -
                                                               source.data()));
        } else if (encoding_.tildes == TildeReading::hz_escape) {
            // A call never goes past a line end, so that a GB section's lone
            // first byte before it stays unconsumed for stalled() to judge.
            for (std::size_t i = 1; i < source.size(); ++i)
                if (is_line_end(static_cast<unsigned char>(source[i]))) {
                    source = source.first(i);
                    break;
                }
        }
        const std::int32_t state_before = state_;
        std::size_t consumed = 0, written = 0;
        if (call(source, consumed, written)) {
            const StreamStatus status =
                pass_on(source.first(consumed), output_.first(written), state_before);
            input_.drop(consumed);
            if (!status.ok())
                return status;
            continue;
        }
        bool go_on = false;
        if (StreamStatus status = stalled(at_end, go_on); !status.ok() || !go_on)
            return status;
    }
    return {};
}

StreamStatus DecodeStage::stray_bytes() {
    const std::span<const char> source = input_.bytes();
    std::size_t count = 0;
    if (replacement_.substitutes()) {
        while (count < source.size() && is_stray(source[count]))
            ++count;
        forwarded_ += count * replacement_.text().size();
        const StreamStatus status = collector_.put_repeated(replacement_.replace(count), count);
        input_.drop(count);
        return status.ok() ? collector_.flush() : status;
    }
    while (count < source.size() && is_stray(source[count])) {
        if (StreamStatus status = bad_sequence(source.subspan(count, 1), input_.offset() + count);
            !status.ok())
            return status;
        ++count;
    }
    input_.drop(count);
    return count > 0 ? collector_.flush() : StreamStatus{};
}

StreamStatus DecodeStage::tildes() {
    // ASCII is the same in EUC-CN and UTF-8: the run that the '~' begins
    // goes out as it is, so text with many tildes costs no call per tilde.
    // It is collected with the next call's output: ASCII has a code in
    // every encoding, so the next stage never stops in it.
    const std::span<const char> source = input_.bytes();
    std::size_t count = 0;
    while (count < source.size() && static_cast<unsigned char>(source[count]) < 0x80)
        ++count;
    forwarded_ += count;
    const StreamStatus status = collector_.put(source.first(count));
    input_.drop(count);
    return status;
}

StreamStatus DecodeStage::stalled(bool at_end, bool& go_on) {
    // The held bytes begin with escapes that write nothing, whose effect the
    // state word already shows, or with a lead byte or '~' whose next byte
    // is not here yet or lies past a line end.
    go_on = true;
    for (std::span<const char> held = input_.bytes(); held.size() >= 2; held = input_.bytes()) {
        if (lead_cannot_take(static_cast<unsigned char>(held[0]),
                             static_cast<unsigned char>(held[1]), state_ != 0,
                             encoding_.lowest_trail)) {
            const StreamStatus status = bad_sequence(held.first(1), input_.offset());
            input_.drop(1);
            go_on = status.ok();
            return status.ok() ? collector_.flush() : status;
        }
        const std::int32_t state_before = state_;
        std::size_t consumed = 0, written = 0;
        if (call(held.first(2), consumed, written)) {
            const StreamStatus status =
                pass_on(held.first(consumed), output_.first(written), state_before);
            input_.drop(consumed);
            go_on = status.ok();
            return status;
        }
        // One escape that writes nothing; step over the next ones here, not
        // with another call over everything held.  Two bytes of anything
        // else always convert: a library that takes nothing of them is at
        // fault, and is reported rather than followed in dropping them.
        if (!writes_nothing(held[0], held[1]))
            return StreamStatus::stuck(input_.offset(), held.size());
        input_.drop(2);
    }
    const std::span<const char> held = input_.bytes();
    go_on = false;
    if (held.empty() || !at_end)
        return {};  // the next piece completes it
    const StreamStatus status =
        bad_sequence(held, input_.offset(), StreamStatus::Kind::incomplete_input);
    input_.drop(held.size());
    return status.ok() ? collector_.flush() : status;
}

StreamStatus DecodeStage::bad_sequence(std::span<const char> bytes, std::uint64_t offset,
                                       StreamStatus::Kind kind) {
    if (replacement_.substitutes()) {
        const std::span<const char> text = replacement_.replace_one();
        forwarded_ += text.size();
        return collector_.put(text);
    }
    if (StreamStatus status = collector_.flush(); !status.ok())
        return status;
    return StreamStatus::bad_bytes(
        kind, offset, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

StreamStatus DecodeStage::pass_on(std::span<const char> source, std::span<const char> decoded,
                                  std::int32_t state_before) {
    const std::uint64_t forwarded_before = forwarded_;
    StreamStatus status;
    if (!std::memchr(decoded.data(), kLibraryMarkerByte, decoded.size())) {
        forwarded_ += decoded.size();
        status = collector_.put(decoded);
    } else {
        // Pass on the runs of good output between the bad sequences.
        std::span<const char> run;
        auto pass_run = [&] {
            forwarded_ += run.size();
            const StreamStatus passed = collector_.put(run);
            run = {};
            return passed;
        };
        for_each_unit(source, decoded, state_before != 0, encoding_,
                      [&](const Unit& unit) {
                          if (unit.bad) {
                              status = pass_run();
                              if (status.ok())
                                  status = bad_sequence(source.subspan(unit.in_begin, unit.in_length),
                                                        input_.offset() + unit.in_begin);
                          } else if (!unit.text.empty()) {
                              if (run.data() + run.size() == unit.text.data())
                                  run = {run.data(), run.size() + unit.text.size()};
                              else if (status = pass_run(); status.ok())
                                  run = unit.text;
                          }
                          return status.ok();
                      });
        if (status.ok())
            status = pass_run();
    }
    if (status.ok())
        status = collector_.flush();
    return map_offset(status, source, decoded, state_before, forwarded_before);
}

StreamStatus DecodeStage::map_offset(StreamStatus status, std::span<const char> source,
                                     std::span<const char> decoded, std::int32_t state_before,
                                     std::uint64_t forwarded_before) {
    if (status.kind != StreamStatus::Kind::unconvertible)
        return status;
    // Only stopping runs report a character, and they pass on the library's
    // output up to it unchanged, so the units tell whose output it is.
    const std::uint64_t wanted = status.offset - forwarded_before;
    std::uint64_t passed = 0;
    for_each_unit(source, decoded, state_before != 0, encoding_,
                  [&](const Unit& unit) {
                      if (wanted < passed + unit.text.size()) {
                          status.offset = input_.offset() + unit.in_begin;
                          return false;
                      }
                      passed += unit.text.size();
                      return true;
                  });
    return status;
}

} // namespace cjkconv
