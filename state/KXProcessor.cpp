#include "state/KXProcessor.h"

#include "support/tables/KXTextTables.h"

KXProcessor::KXProcessor() : juce::AudioProcessor(makeBusesProperties()) {}

KXProcessor::~KXProcessor() = default;

juce::AudioProcessor::BusesProperties KXProcessor::makeBusesProperties()
{
    BusesProperties buses;
    buses = buses.withOutput("Output", juce::AudioChannelSet::stereo(), true);
    for (int track = 1; track <= numTracks; ++track)
        buses = buses.withOutput("Track " + juce::String(track), juce::AudioChannelSet::stereo(), true);
    return buses;
}

const juce::String KXProcessor::getName() const { return kx::ProductName; }

void KXProcessor::prepareToPlay(double, int blockSize)
{
    if (trackScratch.getNumChannels() != 2 || trackScratch.getNumSamples() != blockSize)
        trackScratch.setSize(2, blockSize);
}

void KXProcessor::releaseResources() {}

void KXProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* KXProcessor::createEditor() { return new juce::GenericAudioProcessorEditor(*this); }

void KXProcessor::getStateInformation(juce::MemoryBlock&) {}

void KXProcessor::setStateInformation(const void*, int) {}

bool KXProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    if (!layouts.inputBuses.isEmpty())
        return false;
    for (const auto& set : layouts.outputBuses)
        if (set != juce::AudioChannelSet::stereo() && !set.isDisabled())
            return false;
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new KXProcessor(); }
