#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

namespace vek
{
// A fixed-size queue between exactly one writing and one reading thread. Neither side locks or
// allocates; a push into a full queue is refused.
template <typename T, int Capacity>
class SpscQueue
{
public:
    bool push(const T& item) noexcept
    {
        const auto scope = fifo.write(1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        items[(size_t)(scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = item;
        return true;
    }

    bool pop(T& item) noexcept
    {
        const auto scope = fifo.read(1);
        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;
        item = items[(size_t)(scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
        return true;
    }

    int size() const noexcept { return fifo.getNumReady(); }
    // Reader side only.
    void clear() noexcept
    {
        T dropped;
        while (pop(dropped))
        {
        }
    }

private:
    juce::AbstractFifo fifo{Capacity + 1}; // one slot stays empty to tell full from empty
    std::array<T, (size_t)Capacity + 1> items{};
};
} // namespace vek
