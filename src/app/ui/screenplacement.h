#pragma once
class QRect;
class QWidget;

// Keeps a top-level window on the screen it opens on: never larger than the
// screen's available area (room left for the frame the window manager adds),
// and placed inside that area. `centre`: centred on the area (a window's
// first showing); otherwise it stays where it was last, moved only as far as
// needed to lie inside the area. Call it before showing the window.
void PlaceOnScreen(QWidget *window, bool centre);

// Places a window that opens for something the user points at (a grid cell,
// a control), given in global coordinates: just below it, or above it where
// the screen has no room below, kept whole on that thing's screen. Call it
// before showing the window.
void PlaceNear(QWidget *window, const QRect &cause);
// PlaceNear for what holds the keyboard focus: the current cell of a focused
// grid or list, else the focused control, else the active window.
void PlaceNearFocus(QWidget *window);
