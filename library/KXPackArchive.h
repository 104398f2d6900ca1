#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The content pack archive (".qzpack"): a zip archive holding the manifest "packV4.kxb", the presets
// as "_presets/p<N>.kxp", the samples as "_samples/s<N>" and optionally a PNG image at its root.
namespace KXPackArchive
{
inline const juce::String manifestEntry = "packV4.kxb";
inline const juce::String legacyManifestEntry = "pack.kxb";
inline const juce::String fileExtension = "qzpack";

inline const juce::String factoryAuthor = "Halvorsteen";
inline const juce::String factoryName = "Brevonix 4 - Factory Soundset";

juce::String presetEntry(int index);
juce::String sampleEntry(int index);

// One preset of the manifest: its name and, per track, 0 for no sample or n for sample n - 1.
struct PresetRecord
{
    juce::String name;
    std::array<uint16_t, 8> samples{};
};

struct Manifest
{
    juce::String name, author, description, image;
    std::vector<PresetRecord> presets;
    // How many presets the pack listed, including those the export had to leave out.
    uint16_t numOfPresets = 0;
    std::vector<juce::String> samples;

    // Whether the manifest names the factory sound set (only the factory download installs it so).
    bool namesFactoryPack() const { return author == factoryAuthor && name == factoryName; }
};

// The manifest document. False when the stream refused bytes.
bool writeManifest(juce::OutputStream& out, const Manifest& manifest);

// Reads a manifest leniently where the format allows (missing texts read as empty, missing sample
// list as empty); nothing when the document is damaged, lacks its preset list, or holds a text with a
// NUL byte in it.
std::optional<Manifest> readManifest(const juce::MemoryBlock& bytes);

// Whether every name the manifest would turn into a file is one legal path component: the pack
// name, the image name, each sample's file name and each preset name. Empty sample and preset
// names are allowed (those items are skipped).
bool hasSafeNames(const Manifest& manifest);

// A name of the manifest too long for one file name of at most maxBytes bytes (UTF-8) and what it
// names: "pack" (its folders), "image", "sample" or "preset"; nothing when every name fits.
struct NamedItem
{
    juce::String kind, name;
};
std::optional<NamedItem> findOverlongName(const Manifest& manifest, size_t maxBytes);
} // namespace KXPackArchive
