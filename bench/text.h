// A text to convert: the same characters in a legacy encoding and in UTF-8.
// Decoding `legacy` must give exactly `utf8`, and encoding `utf8` exactly
// `legacy`; the benchmark checks every engine against that before timing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "codec.h"

namespace bench {

struct Text {
    std::string name;
    Codec codec;
    std::string legacy;
    std::string utf8;
};

// One pair of files.  Throws std::runtime_error when a file cannot be read.
Text load_text(Codec codec, const std::filesystem::path& legacy,
               const std::filesystem::path& utf8);

// Every pair listed in a manifest: tab-separated lines of legacy file,
// codec name (gb2312, hz, big5, uhc) and UTF-8 file, relative to the
// manifest's folder; '#' starts a comment line.  A folder stands for the
// manifest.tsv inside it.  Throws std::runtime_error on any fault.
std::vector<Text> load_manifest(const std::filesystem::path& manifest);

// Writes each text as two files (NAME.txt in its codec, NAME.utf8.txt) and a
// manifest.tsv that load_manifest reads back.  Throws std::runtime_error.
void save_texts(const std::vector<Text>& texts, const std::filesystem::path& folder);

} // namespace bench
