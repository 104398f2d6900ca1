/*
 * Gives each popup a fixed one-byte number, running from 0 to 28 without gaps, so a value can
 * index a table of NumPopupTypes entries.
 */
#pragma once

#include <cstdint>

// Entries of the popup catalogue. The values are fixed: callers and their tests name popups by them.
enum class KXPopupType : uint8_t
{
    presetSystemError = 0,
    imageLoadError = 1,
    packImportError = 2,
    packExportError = 3,
    packNameExists = 4,
    packImageError = 5,
    presetLoadError = 6,
    presetSaveError = 7,
    presetNameExists = 8,
    factoryPresetNameExists = 9,
    newerVersionState = 10,
    libraryLocationError = 11,
    missingSamples = 12,
    packExportedWithoutSamples = 13,
    userSampleImportError = 14,
    audioMidiExportError = 15,
    customFolderNotLocal = 16,
    factoryDownloadError = 17,
    emptyError = 18,
    confirmOverwritePreset = 19,
    confirmDeletePreset = 20,
    confirmRemovePack = 21,
    confirmRemoveFolder = 22,
    confirmDeleteExportedLoops = 23,
    confirmTransferLibrary = 24,
    confirmConvertToFlac = 25,
    emptyWarning = 26,
    transferringLibrary = 27,
    exportingPack = 28
};
// One more than the last value, 28; a new entry appended as 29 needs this raised to 30 by hand, as
// the count is a separate literal.
constexpr int NumPopupTypes = 29;
