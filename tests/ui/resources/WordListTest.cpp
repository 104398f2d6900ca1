/*
 * Checks the embedded phrase list as data, then checks that random preset names come out of it.
 * Both tests split the same text on newlines, so the exact line count and format proved by the
 * first back the membership check in the second.
 */
#include "ui/resources/KXImageStore.h"

#include "KXBinaryDataWordList.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
juce::String wordListText()
{
    return juce::String::fromUTF8(KXBinaryDataWordList::_5000_random_phrases_txt,
                                  KXBinaryDataWordList::_5000_random_phrases_txtSize);
}

TEST(WordList, HasFiveThousandLinesOfTwoLowerCaseWordsAndOneOfThree)
{
    const auto text = wordListText();
    // The text counts characters and the size constant counts bytes, so one multi-byte sequence
    // would make the two differ.
    ASSERT_EQ(text.length(), KXBinaryDataWordList::_5000_random_phrases_txtSize); // plain ASCII
    // A final newline would add an empty token to the split below and give 5001 lines.
    EXPECT_FALSE(text.endsWithChar('\n'));
    EXPECT_FALSE(text.containsChar('\r'));

    const auto lines = juce::StringArray::fromTokens(text, "\n", "");
    ASSERT_EQ(lines.size(), 5000);

    int threeWordLines = 0;
    std::set<juce::String> unique;
    for (auto& line : lines)
    {
        ASSERT_TRUE(line.isNotEmpty());
        EXPECT_LE(line.length(), 25) << line;
        EXPECT_TRUE(line.containsOnly("abcdefghijklmnopqrstuvwxyz ")) << line;
        const auto words = juce::StringArray::fromTokens(line, " ", "");
        for (auto& word : words)
            EXPECT_TRUE(word.isNotEmpty()) << "double or outer space in \"" << line << "\"";
        EXPECT_TRUE(words.size() == 2 || words.size() == 3) << line;
        threeWordLines += words.size() == 3 ? 1 : 0;
        unique.insert(line);
    }
    EXPECT_EQ(threeWordLines, 1);
    EXPECT_EQ(unique.size(), 5000u);
}

TEST(WordList, RandomPresetNamesAreLinesOfTheList)
{
    const auto lines = juce::StringArray::fromTokens(wordListText(), "\n", "");
    std::set<juce::String> seen;
    // With an even draw, 200 names form 19900 pairs, so about four repeats are expected.
    for (int i = 0; i < 200; ++i)
    {
        const auto name = getRandomPresetName();
        EXPECT_TRUE(lines.contains(name)) << name;
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 150u); // 200 draws from 5000 lines rarely repeat
}
} // namespace
