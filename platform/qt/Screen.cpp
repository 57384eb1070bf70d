/*
 * Answers the two screen-size metrics from the size set for tests or, without one, from the
 * primary screen; any other index gets 0.
 */
#include "platform/qt/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/win32.h"

namespace {
QSize testScreenSize;
}

void SetScreenSizeForTests(int width, int height) { testScreenSize = QSize(width, height); }

int GetSystemMetrics(int nIndex) {
  QSize size = testScreenSize;
  if (size.isEmpty()) {
    // primaryScreen needs a QGuiApplication, so a plain QCoreApplication or none leaves screen
    // null.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    size = screen ? screen->geometry().size() : QSize();
  }
  switch (nIndex) {
    case SM_CXSCREEN:
      return size.width();
    case SM_CYSCREEN:
      return size.height();
    default:
      return 0;
  }
}
