// The standalone program's entry: hands control to the framework, which creates the application.
#include "state/standalone/KXStandaloneApp.h"

JUCE_CREATE_APPLICATION_DEFINE(KXStandaloneApp)
