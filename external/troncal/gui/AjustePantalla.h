#pragma once

class QObject;
class QWidget;

// No window is larger than the free area of the screen it opens on, nor
// partly off it: a laptop's 1366 × 768 screen shows every window whole.
// Windows keep their designed size wherever it fits.
namespace AjustePantalla {

// Fits `ventana` (a top-level window) into the free area of its screen:
// no larger than it, and moved inside it (centred when it had to shrink or
// stood partly outside).
void ajusta(QWidget *ventana);

// From now on every top-level window of the application is fitted when it
// is shown: the program's windows, dialogs and message boxes alike.
void instala();

} // namespace AjustePantalla
