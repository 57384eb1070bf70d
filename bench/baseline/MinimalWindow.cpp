// The yardstick for start-up cost: the smallest Qt Widgets program that shows a
// main window with a menu bar, a few controls and a status bar.
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu("File");
  auto* button = new QPushButton("Open", &window);
  window.setCentralWidget(button);
  window.statusBar();
  window.show();
  return application.exec();
}
