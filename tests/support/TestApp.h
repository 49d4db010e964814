// One QApplication for the whole test program, made on first use.
#pragma once

#include <QApplication>
#include <QCoreApplication>

inline QApplication* EnsureTestApp() {
  static int argc = 1;
  static char name[] = "tessarin_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return app;
}

// Lets queued events (posted messages, deferred closes, layouts) run.
inline void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}
