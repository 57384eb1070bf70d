// Benchmarks that show windows do it on Qt's offscreen platform, unless a
// display platform was asked for, and without the platform's complaint about
// every window it shows.
#pragma once

#include <QtGlobal>
#include <cstdlib>

inline void DropQtMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// Call before the QApplication is made.
inline void UseQuietOffscreenPlatform() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(DropQtMessages);
}
