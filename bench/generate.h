// Texts made up when no files are given, so that the benchmark runs
// anywhere: for GB 2312 (and the same text in HZ), Big5 and UHC, one text
// that is mostly CJK characters, with the punctuation, spaces and line ends
// of such text, and one that is about 90% ASCII (English prose with CJK
// phrases).  Characters are drawn by a Zipf law over a shuffled pool (see
// char_pool.h), so a few hundred carry most of the text as in real writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "text.h"

namespace bench {

// Each text holds at least `size` legacy bytes; one seed, one set of texts.
std::vector<Text> generate_texts(std::size_t size, std::uint64_t seed);

} // namespace bench
