#pragma once
// Stay-on-top and opacity of a window.
class QWidget;

// Opacity from 0 (fully transparent) to 255 (opaque), applied at once; values
// outside are held to that range. True when the window took the new opacity.
bool TranslucentForm(QWidget* frm, int TranslucenceLevel);

// Keeps the window above all others (or not) without moving or resizing it.
// True when the window carries the requested state.
bool SetTopMost(QWidget* window, bool blnTopMost);
