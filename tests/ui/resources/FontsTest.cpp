/*
 * Checks that the font getters deliver the embedded faces at the height the user's font-size
 * setting asks for. One table pairs each getter with its font data, and the tests run through it,
 * reading the weight straight from the font bytes and the rest from the JUCE font. The setting is
 * shared by the whole program, so tests that change it do so under a guard that restores it.
 */
#include "ui/resources/KXFonts.h"

#include "KXBinaryDataFonts.h"
#include "state/KXAppSettings.h"

#include <gtest/gtest.h>

namespace
{
// The weight class of an OpenType font (its "OS/2" table), or -1.
int weightClassOf(const char* data, int size)
{
    // OpenType numbers are big-endian: bytes 0x02 and 0xBC give 2 * 256 + 188 = 700. A read past
    // the end gives -1 instead of touching memory outside the data.
    auto u16 = [&](int at) { return at + 2 <= size ? (int(uint8_t(data[at])) << 8) | uint8_t(data[at + 1]) : -1; };
    auto u32 = [&](int at) { return at + 4 <= size ? (int64_t(u16(at)) << 16) | u16(at + 2) : -1; };
    const int tables = u16(4);
    for (int i = 0; i < tables; ++i)
    {
        // The table records follow a 12 byte header and take 16 bytes each. The table's offset is
        // at byte 8 of its record, and the weight class is at byte 4 of the table itself.
        const int record = 12 + i * 16;
        if (juce::String(data + record, 4) == "OS/2")
            return u16(int(u32(record + 8)) + 4);
    }
    return -1;
}

using Getter = juce::Font (*)(float, float);

// data and size are the raw bytes the getter should be using, so the file's own weight and the
// style JUCE reports can both be checked against one row.
struct Face
{
    const char* getterName;
    Getter getter;
    const char* data;
    int size;
    int weight;
    const char* style;
};

const Face faces[] = {
    {"getNexaBoldFont", &getNexaBoldFont, KXBinaryDataFonts::NexaBold_otf, KXBinaryDataFonts::NexaBold_otfSize, 700,
     "Bold"},
    {"getWavehaus128BoldFont", &getWavehaus128BoldFont, KXBinaryDataFonts::Wavehaus128Bold_otf,
     KXBinaryDataFonts::Wavehaus128Bold_otfSize, 700, "Bold"},
    {"getWavehaus158ExtraBoldFont", &getWavehaus158ExtraBoldFont, KXBinaryDataFonts::Wavehaus158ExtraBold_otf,
     KXBinaryDataFonts::Wavehaus158ExtraBold_otfSize, 800, "Extra Bold"},
    {"getWavehaus95SemiBoldFont", &getWavehaus95SemiBoldFont, KXBinaryDataFonts::Wavehaus95SemiBold_otf,
     KXBinaryDataFonts::Wavehaus95SemiBold_otfSize, 600, "Semi Bold"},
};

// Sets the font-size setting for one test and puts the old value back.
struct ScopedExtraFontHeight
{
    // The old value is saved in the initialiser list, before the body overwrites it. The
    // destructor puts it back even when a failed assertion leaves the test early.
    explicit ScopedExtraFontHeight(int percent) : old(KXAppSettings::instance().extraFontHeight)
    {
        KXAppSettings::instance().extraFontHeight = percent;
    }
    ~ScopedExtraFontHeight() { KXAppSettings::instance().extraFontHeight = old; }
    int old;
};

// Makes spellings comparable: "Extra Bold", "Extra-Bold" and "ExtraBold" all become "extrabold".
juce::String normalisedStyle(juce::String style)
{
    return style.removeCharacters(" -").toLowerCase();
}

TEST(Fonts, EachGetterHandsOutItsEmbeddedFaceOfTheRightWeight)
{
    for (auto& face : faces)
    {
        SCOPED_TRACE(face.getterName);
        EXPECT_EQ(juce::String(face.data, 4), "OTTO"); // OpenType with CFF outlines
        EXPECT_EQ(weightClassOf(face.data, face.size), face.weight);

        const auto font = face.getter(20.0f, 0.1f);
        auto typeface = font.getTypefacePtr();
        ASSERT_NE(typeface, nullptr);
        // All faces report the same family name, whatever their getter is called, so weight and
        // style are what tell them apart.
        EXPECT_EQ(typeface->getName(), "Inter");
        EXPECT_EQ(normalisedStyle(typeface->getStyle()), normalisedStyle(face.style));
        EXPECT_FLOAT_EQ(font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ(font.getExtraKerningFactor(), 0.1f);
        EXPECT_GT(font.getStringWidthFloat("Brevonix"), 0.0f);
    }
}

TEST(Fonts, HeightFollowsTheFontSizeSetting)
{
    // The expected heights are written out by hand, so the formula repeated in the loop is itself
    // checked. The last rows reach the limits: 9000 at 20 % would be 10800 and is held at 10000,
    // and 0 becomes 0.1.
    const struct
    {
        int percent;
        float requested;
        float expected;
    } cases[] = {
        {0, 12.0f, 12.0f},     {10, 12.0f, 13.2f},    {20, 12.0f, 14.4f},     {0, 35.5f, 35.5f},
        {10, 35.5f, 39.05f},   {20, 35.5f, 42.6f},    {0, 0.0f, 0.1f},        {20, 0.0f, 0.1f},
        {0, 20000.0f, 10000.0f}, {20, 9000.0f, 10000.0f},
    };
    for (auto& face : faces)
        for (auto& c : cases)
        {
            SCOPED_TRACE(juce::String(face.getterName) + " at +" + juce::String(c.percent) + "%, " +
                         juce::String(c.requested));
            ScopedExtraFontHeight setting(c.percent);
            // Single precision in the stated order: the setting as float, / 100, + 1, times the height.
            const float product = (static_cast<float>(c.percent) / 100.0f + 1.0f) * c.requested;
            // This comparison is exact and has no limits: scaledFontHeight returns 0 for 0, and
            // only the finished font is held to the range from 0.1 to 10000.
            EXPECT_EQ(scaledFontHeight(c.requested), product);
            EXPECT_FLOAT_EQ(face.getter(c.requested, 0.1f).getHeight(), juce::jlimit(0.1f, 10000.0f, product));
            EXPECT_NEAR(face.getter(c.requested, 0.1f).getHeight(), c.expected, 1e-4f);
        }
}

TEST(Fonts, KerningIsTheOnlyDifferenceBetweenCallsAndSettingChangesReachTheNextCall)
{
    for (auto& face : faces)
    {
        SCOPED_TRACE(face.getterName);
        ScopedExtraFontHeight setting(0);
        const auto a = face.getter(16.0f, 0.1f);
        const auto b = face.getter(16.0f, 0.25f);
        EXPECT_EQ(a.getTypefacePtr(), b.getTypefacePtr());
        EXPECT_EQ(a.getHeight(), b.getHeight());
        EXPECT_FLOAT_EQ(b.getExtraKerningFactor(), 0.25f);

        // Written directly while the guard is alive, so its destructor still restores the value
        // from before the test. The next call gives 16 * 1.2 = 19.2 with the same typeface, so the
        // getters must not keep a height from an earlier call.
        KXAppSettings::instance().extraFontHeight = 20;
        EXPECT_FLOAT_EQ(face.getter(16.0f, 0.1f).getHeight(), 19.2f);
        EXPECT_EQ(face.getter(16.0f, 0.1f).getTypefacePtr(), a.getTypefacePtr());
    }
}
} // namespace
