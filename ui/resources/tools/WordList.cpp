#include "Artwork.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace art
{
namespace
{
constexpr size_t lineCount = 5000;
constexpr size_t maxLineLength = 25;
constexpr size_t threeWordLine = 1234;

std::vector<std::string> readWords(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word);)
        if (!word.empty())
            words.push_back(word);
    return words;
}

// A fixed-seed generator written out here, so the list is the same with every compiler and library.
struct SplitMix
{
    uint64_t state = 0x4272657630787634ull;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};
} // namespace

// 5000 lines of "adjective noun" in a fixed shuffled order, one of them "adjective adjective noun",
// joined by line feeds without one after the last line.
std::string makeWordList(const std::string& wordsFolder)
{
    const auto adjectives = readWords(wordsFolder + "/adjectives.txt");
    const auto nouns = readWords(wordsFolder + "/nouns.txt");

    std::vector<std::string> pairs;
    for (auto& a : adjectives)
        for (auto& n : nouns)
            if (a != n && a.size() + 1 + n.size() <= maxLineLength)
                pairs.push_back(a + " " + n);
    if (pairs.size() < lineCount + 1)
        throw std::runtime_error("the word lists give too few names");

    SplitMix random;
    for (size_t i = pairs.size() - 1; i > 0; --i)
        std::swap(pairs[i], pairs[static_cast<size_t>(random.next() % (i + 1))]);
    pairs.resize(lineCount);

    // One name of three words, made from an unused adjective and a shuffled pair.
    for (auto& a : adjectives)
    {
        const auto candidate = a + " " + pairs[threeWordLine];
        if (candidate.size() <= maxLineLength && pairs[threeWordLine].rfind(a + " ", 0) != 0)
        {
            pairs[threeWordLine] = candidate;
            break;
        }
    }

    std::string text;
    for (auto& line : pairs)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}
} // namespace art
