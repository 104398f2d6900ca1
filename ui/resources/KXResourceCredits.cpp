/*
 * Returns one constant text of two lines, the font credit first and the artwork credit after the
 * newline.
 */
#include "ui/resources/KXResourceCredits.h"

juce::String getResourceCredits()
{
    return "Fonts: Inter by Rasmus Andersson and the Inter Project Authors, licensed under the "
           "SIL Open Font License 1.1 (https://openfontlicense.org).\n"
           "Icons, track icons, genre thumbnails and the preset-name word list: made for Brevonix 4 by Halvorsteen.";
}
