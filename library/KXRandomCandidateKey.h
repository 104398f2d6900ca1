#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the pattern generator's candidate lists are cached under. The genres count only with A.I. on.
struct KXRandomCandidateKey
{
    uint8_t level = 0;
    bool aiActive = false;
    bool soundsOnly = false;
    std::unordered_set<uint8_t> genres;

    bool operator==(const KXRandomCandidateKey& other) const
    {
        return level == other.level && aiActive == other.aiActive && soundsOnly == other.soundsOnly &&
               (!aiActive || genres == other.genres);
    }
};

struct KXRandomCandidateKeyHash
{
    size_t operator()(const KXRandomCandidateKey& k) const
    {
        size_t h = (size_t)k.level | ((size_t)k.aiActive << 8) | ((size_t)k.soundsOnly << 9);
        if (k.aiActive)
        {
            // Order-independent, as the set's iteration order is.
            size_t genreBits = 0;
            for (const auto g : k.genres)
                genreBits += std::hash<size_t>()((size_t)g + 0x9e3779b9u);
            h ^= genreBits << 10;
        }
        return h;
    }
};

using KXRandomCandidateCache =
    std::unordered_map<KXRandomCandidateKey, std::vector<juce::String>, KXRandomCandidateKeyHash>;
