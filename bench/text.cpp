/*
 * Moves text pairs between disk and memory, with a tab-separated manifest as the index.
 * load_manifest resolves the manifest path, parses it line by line and has load_text read both
 * files of a pair whole; save_texts writes the same layout back. Failures surface as
 * std::runtime_error from the file helpers or the parser.
 */
#include "text.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// Binary mode keeps the bytes exactly as stored, which matters because conversions are compared
// byte for byte.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

Text load_text(Codec codec, const std::filesystem::path& legacy,
               const std::filesystem::path& utf8) {
    // The name keeps the file's extension: a/news.txt becomes "news.txt".
    return {legacy.filename().string(), codec, read_file(legacy), read_file(utf8)};
}

std::vector<Text> load_manifest(const std::filesystem::path& manifest) {
    std::filesystem::path file = manifest;
    if (std::filesystem::is_directory(file))
        file /= "manifest.tsv";
    std::istringstream lines(read_file(file));
    // For a bare file name this is empty, and the entries then resolve against the current
    // directory.
    const std::filesystem::path folder = file.parent_path();
    std::vector<Text> texts;
    std::string line;
    // Skipped lines are counted too, so the number in an error message is the line's place in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string legacy, codec_name, utf8;
        // Fields after the third are ignored.
        if (!std::getline(fields, legacy, '\t') || !std::getline(fields, codec_name, '\t') ||
            !std::getline(fields, utf8, '\t') || utf8.empty())
            throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                     ": expected legacy file, codec and UTF-8 file");
        std::optional<Codec> codec = codec_by_name(codec_name);
        if (!codec)
            throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                     ": unknown codec \"" + codec_name + "\"");
        texts.push_back(load_text(*codec, folder / legacy, folder / utf8));
    }
    if (texts.empty())
        throw std::runtime_error(file.string() + ": no texts listed");
    return texts;
}

// File names come from text.name alone, so names must be unique within one call or a later text
// overwrites an earlier one.
void save_texts(const std::vector<Text>& texts, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // The leading '#' makes load_manifest skip this heading.
    std::string manifest = "# legacy_file\tencoding\tutf8_file\n";
    for (const Text& text : texts) {
        const std::string legacy = text.name + ".txt";
        const std::string utf8 = text.name + ".utf8.txt";
        write_file(folder / legacy, text.legacy);
        write_file(folder / utf8, text.utf8);
        manifest += legacy + "\t" + std::string(codec_info(text.codec).name) + "\t" + utf8 + "\n";
    }
    // Written last, so a failure on a text file throws before the manifest is touched.
    write_file(folder / "manifest.tsv", manifest);
}

} // namespace bench
