#pragma once
// Combo boxes, sliders and spin boxes take the mouse wheel only while they have focus: a wheel
// that scrolls a dialog or panel past them scrolls on instead of changing a setting unseen.

class QApplication;

namespace voltaro {

// Installs the guard on the whole application, once; later calls do nothing.
void installWheelGuard(QApplication& app);

}  // namespace voltaro
