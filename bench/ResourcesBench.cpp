// What making the embedded pictures costs: an SVG is parsed when its key is first asked for (a first
// paint pays for the few it shows), the PNG thumbnails are decoded in the background when the registry
// is made. The figures per picture decide that split; a lookup of a made picture is one hash probe.

#include "ui/resources/KXImageStore.h"

#include "KXBinaryDataImages.h"
#include "KXBinaryDataThumbnails.h"
#include "KXBinaryDataTrackIcons.h"

#include <benchmark/benchmark.h>

namespace
{
template <typename Lookup>
void parseGroup(benchmark::State& state, const char* const* names, int count, Lookup lookup, bool png)
{
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i)
        {
            int size = 0;
            const auto* data = lookup(names[i], size);
            if (png)
            {
                auto image = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
                benchmark::DoNotOptimize(image.getWidth());
            }
            else
            {
                auto drawable = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));
                benchmark::DoNotOptimize(drawable.get());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * count); // pictures per second
}

void BM_ParseImageSvg(benchmark::State& state)
{
    parseGroup(state, KXBinaryDataImages::namedResourceList, KXBinaryDataImages::namedResourceListSize,
               &KXBinaryDataImages::getNamedResource, false);
}
BENCHMARK(BM_ParseImageSvg)->Unit(benchmark::kMillisecond);

void BM_ParseTrackIconSvg(benchmark::State& state)
{
    parseGroup(state, KXBinaryDataTrackIcons::namedResourceList, KXBinaryDataTrackIcons::namedResourceListSize,
               &KXBinaryDataTrackIcons::getNamedResource, false);
}
BENCHMARK(BM_ParseTrackIconSvg)->Unit(benchmark::kMillisecond);

void BM_DecodeGenreThumbnailPng(benchmark::State& state)
{
    parseGroup(state, KXBinaryDataThumbnails::namedResourceList, KXBinaryDataThumbnails::namedResourceListSize,
               &KXBinaryDataThumbnails::getNamedResource, true);
}
BENCHMARK(BM_DecodeGenreThumbnailPng)->Unit(benchmark::kMillisecond);

// A lookup of a picture that was already made: one hash probe.
void BM_LookupParsedImage(benchmark::State& state)
{
    KXImageStore::getImage("manual");
    for (auto _ : state)
        benchmark::DoNotOptimize(KXImageStore::getImage("manual"));
}
BENCHMARK(BM_LookupParsedImage);
} // namespace
