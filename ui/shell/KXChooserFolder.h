#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace kxshell
{
// The folder a file chooser opens in: the first of candidates that is an existing folder, else the
// home folder. A fresh home often lacks the documents, music or pictures folder the system names, and
// a chooser started in a missing folder shows an empty list (or offers the folder's name as a file).
juce::File chooserFolder(std::initializer_list<juce::File> candidates);
} // namespace kxshell
