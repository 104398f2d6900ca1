#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstring>

namespace zip_testing
{
// Runs tests/data/zip/ziptool.py (Python's zipfile) and returns what it printed; empty on failure.
inline juce::String runZipTool(const juce::StringArray& args, int timeoutMs = 120000)
{
    juce::StringArray command{"python3", juce::String(BREVONIX_TEST_DATA_DIR) + "/zip/ziptool.py"};
    command.addArray(args);
    juce::ChildProcess process;
    if (!process.start(command, juce::ChildProcess::wantStdOut))
        return {};
    auto output = process.readAllProcessOutput();
    if (!process.waitForProcessToFinish(timeoutMs) || process.getExitCode() != 0)
        return {};
    return output.trim();
}

// Endless zeros, or a fixed number of them: a streamed entry of any declared size.
class ZeroStream : public juce::InputStream
{
public:
    explicit ZeroStream(juce::int64 length) : total(length) {}
    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    int read(void* dest, int n) override
    {
        const auto count = (int)std::min<juce::int64>(n, total - position);
        std::memset(dest, 0, (size_t)std::max(count, 0));
        position += std::max(count, 0);
        return std::max(count, 0);
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64) override { return false; }

private:
    juce::int64 total;
    juce::int64 position = 0;
};
} // namespace zip_testing
