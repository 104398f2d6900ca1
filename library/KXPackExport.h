#pragma once

#include <cstdint>

class KXPresetManager;
class KXPopupController;

// Whether pack packIndex of the library can be exported; when not, popups says why (no import
// accepts an archive without presets). Asked before a target is offered. Message thread.
bool checkPackExportable(const KXPresetManager& presets, int16_t packIndex, KXPopupController& popups);
