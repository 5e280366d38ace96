#pragma once
// Bringing a top-level window to the front: on top of other programs' windows without taking the keyboard, and
// forward to the user as the tray's "show" and a second start of the program do.

class QWidget;

// Puts `window` in the stay-on-top layer (`on`) or takes it out, on its native window as it is, and raises it: it
// comes in front without being activated, so what the user types in another program stays there. Nothing for a
// window not yet shown.
void set_stays_on_top(QWidget &window, bool on);

// Brings `window` forward: shown, no longer minimised, raised and active, with an open modal window raised above it.
void come_forward(QWidget &window);
