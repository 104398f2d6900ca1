// Pack images: scaled to fit 200 x 200 pixels and kept as PNG files in the image cache folder.

#include "library/KXPresetManager.h"

#include "state/KXManager.h"
#include "support/FreeFileName.h"
#include "support/ThreadPool.h"

namespace
{
// Fits the picture into size x size, keeping its proportions; never thinner than one pixel.
juce::Image scaleToFit(const juce::Image& image, float size)
{
    // The smaller ratio wins so that both sides fit: 800 x 400 at size 200 gives 0.25 and 200 x
    // 100. Smaller pictures grow: 50 x 100 gives 2 and 100 x 200. Width and height must not be 0,
    // which runJob() checks first.
    const auto factor = std::min(size / (float)image.getWidth(), size / (float)image.getHeight());
    const int w = std::max(1, (int)((float)image.getWidth() * factor));
    // A 1000 x 2 picture has factor 0.2 and a height of 0.4, which would be cut to 0.
    const int h = std::max(1, (int)((float)image.getHeight() * factor));
    return image.rescaled(w, h, juce::Graphics::mediumResamplingQuality);
}
} // namespace

// Makes and stores one pack image on the pool, then hands the result to the message thread.
// Self-contained: it reaches the preset manager only through the link.
class KXPresetManager::CreatePackImageJob : public vek::SelfContainedJob
{
public:
    CreatePackImageJob(KXPresetManager& o, int16_t index, const KXPackRecord* pack, const juce::File& file,
                       const juce::Image& picture)
        : vek::SelfContainedJob("create-pack-image"), link(o.jobLink), cache(o.imageCacheFolder), packIndex(index),
          record(pack), imageFile(file), image(picture), alive(o.self)
    {
    }

    JobStatus runJob() override
    {
        // A picture handed over directly wins; the file is read only without one, and here on the
        // pool rather than in setPackImage().
        if (!image.isValid() && imageFile.existsAsFile())
            image = juce::ImageFileFormat::loadFrom(imageFile);
        if (!image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        {
            fail();
            return jobHasFinished;
        }

        const auto scaled = scaleToFit(image, packImageSize);
        // The cached file is named after the source file, or "img" when that makes no valid name.
        auto stem = imageFile.getFileNameWithoutExtension();
        if (!KXPresetKeys::isValidName(stem + ".png"))
            stem = "img";

        const auto target = vek::firstFreeFile(cache, stem, ".png");
        // The tests run in this order so that no file is created for an unset cache folder or
        // outside it.
        bool written = cache != juce::File() && target.isAChildOf(cache) && target.create().wasOk();
        if (written)
        {
            juce::FileOutputStream out(target, 32768);
            juce::PNGImageFormat png;
            // JUCE opens an existing file for appending, hence the return to 0 and the truncation
            // before the PNG is written.
            written = out.openedOk() && out.setPosition(0) && out.truncate().wasOk() &&
                      png.writeImageToStream(scaled, out);
            // Buffered bytes may fail only when flushed, so the status is asked after this.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        if (!written)
        {
            // Removes the empty or partial file, so that a failure leaves no broken image in the
            // cache.
            target.deleteFile();
            fail();
            return jobHasFinished;
        }

        // The pack (or the whole manager) may be gone by now: the result is applied on the message
        // thread only to what still exists.
        juce::MessageManager::callAsync(
            [alive = alive, index = packIndex, record = record,
             result = std::make_pair(target.getFileNameWithoutExtension(), scaled)]
            {
                // Two tests: the shared cell may be gone, or still exist with its pointer cleared.
                if (auto owner = alive.lock(); owner != nullptr && *owner != nullptr)
                    (*owner)->packImageCreated(index, record, result);
            });
        return jobHasFinished;
    }

private:
    void fail()
    {
        link->use([](KXPresetManager& owner)
                  { owner.manager.getPopupController().addPopupMessage(KXPopupType::imageLoadError, {}); });
    }

    const std::shared_ptr<vek::OwnerLink<KXPresetManager>> link;
    const juce::File cache;
    const int16_t packIndex;
    // Not dereferenced here: it only identifies the pack when the result arrives. Null stands for
    // the pack image kept in newPackImage.
    const KXPackRecord* const record;
    const juce::File imageFile;
    juce::Image image;
    const std::weak_ptr<KXPresetManager*> alive;
};

// A negative index means newPackImage instead of a listed pack. With a valid picture or an
// existing file the work goes to the pool and listeners hear of it later; with neither, the image
// is cleared at once.
void KXPresetManager::setPackImage(int16_t packIndex, const juce::File& imageFile, const juce::Image& image)
{
    const KXPackRecord* record = nullptr;
    if (packIndex >= 0)
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        if (packIndex >= (int)packList.size())
            return;
        record = packList[(size_t)packIndex].get();
    }

    if (image.isValid() || (imageFile != juce::File() && imageFile.existsAsFile()))
    {
        manager.getPool().addJob(new CreatePackImageJob(*this, packIndex, record, imageFile, image), true);
        return;
    }

    if (record == nullptr)
        newPackImage = {};
    else
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        packList[(size_t)packIndex]->image = {};
    }
    notify([packIndex](Listener& l) { l.packImageChanged(packIndex); });
    // newPackImage belongs to no listed pack, so changing it needs no save.
    if (record != nullptr)
        saveLibrary();
}

// Takes the job's result on the message thread.
void KXPresetManager::packImageCreated(int16_t packIndex, const KXPackRecord* record,
                                       const std::pair<juce::String, juce::Image>& result)
{
    if (record == nullptr)
    {
        newPackImage = result;
        notify([packIndex](Listener& l) { l.packImageChanged(packIndex); });
        return;
    }

    int16_t index = -1;
    {
        const std::lock_guard<vek::RecursiveMutex> l(contentLock);
        // The pack is found by its record, as its index may have changed: if it was at 3 and an
        // earlier pack was removed meanwhile, it is found at 2, and listeners are told 2.
        for (size_t i = 0; i < packList.size(); ++i)
            if (packList[i].get() == record)
            {
                packList[i]->image = result;
                index = (int16_t)i;
            }
    }
    if (index < 0)
        return; // the pack went meanwhile
    notify([index](Listener& l) { l.packImageChanged(index); });
    saveLibrary();
}
