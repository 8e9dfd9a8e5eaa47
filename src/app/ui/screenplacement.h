#pragma once
class QWidget;

// Keeps a top-level window on the screen it opens on: never larger than the
// screen's available area (room left for the frame the window manager adds),
// and placed inside that area. `centre`: centred on the area (a window's
// first showing); otherwise it stays where it was last, moved only as far as
// needed to lie inside the area. Call it before showing the window.
void PlaceOnScreen(QWidget *window, bool centre);
