#pragma once

// A bare X server (xvfb, no window manager) lacks the atoms a window manager creates, and JUCE sets
// window properties under them unchecked (the server then answers BadAtom and the process ends).
// Creating them first lets the bench open a real window there.
#include <X11/Xlib.h>

namespace bench
{
inline void internWindowManagerAtoms()
{
    // The connection stays open: a server without clients resets and forgets its atoms.
    static Display* const display = XOpenDisplay(nullptr);
    if (display != nullptr)
    {
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
              "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS"})
            XInternAtom(display, name, False);
        XSync(display, False);
    }
}
} // namespace bench
