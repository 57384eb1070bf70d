/*
 * Runs the connection finder from one button and turns its outcome into text. Use has to come
 * before the first click, since the click handler and ShowState work through the session it
 * stores. A click only starts the run; the outcome arrives later by the session's FinderFinished
 * signal, while JobsChanged decides again whether the button can be pressed.
 */
#include "forms/FinderTab.h"

#include <cstring>

#include "forms/ErrorBox.h"
#include "log/Log.h"
#include "platform/qt/MessageBox.h"

TFinderTab::TFinderTab(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  txtConnections->setPlaceholderText(QStringLiteral("Open a port to find connections"));
  ConnectEvent(btnFindConnections, &QPushButton::clicked, this,
               &TFinderTab::btnFindConnectionsClick);
}

void TFinderTab::Use(CPinsSession* used) {
  session = used;
  connect(session, &CPinsSession::FinderFinished, this, &TFinderTab::ShowFinderResult);
  connect(session, &CPinsSession::JobsChanged, this, &TFinderTab::ShowState);
  ShowState();
}

void TFinderTab::btnFindConnectionsClick(TObject*) {
  if (MessageBoxA(HandleOf(window()),
                  "The connection finder sets each data and control pin in turn high and low "
                  "and then puts every pin back as it was. Whatever is attached to the port "
                  "sees these changes.\n\nFind connections now?",
                  "Find connections", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // Zero means the run has started. Otherwise the box shows the error and the text field keeps its
  // earlier contents.
  if (const int error = session->StartFinder()) {
    ShowPortError(this, "Could not find connections", error,
                  session->DevicePath(session->PortName()));
    return;
  }
  txtConnections->setPlainText(QStringLiteral("Finding connections..."));
}

void TFinderTab::ShowFinderResult(const FinderOutcome& outcome) {
  QStringList lines;
  // An error doesn't discard the outcome: its line comes first and the lines from DescribeFinder
  // follow it.
  if (outcome.error)
    lines << QStringLiteral("The port failed: %1")
                 .arg(QString::fromLocal8Bit(std::strerror(outcome.error)));
  for (const std::string& line : DescribeFinder(outcome)) {
    CSingleton<CLog>::Instance()->Log("finder: %s", line.c_str());
    lines << QString::fromStdString(line);
  }
  txtConnections->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFinderTab::ShowState() {
  const bool open = session->IsOpen();
  // Needs an open port with no recording asked for, no outputs running and no finder already at
  // work.
  btnFindConnections->setEnabled(open && !session->RecordingAsked() && !session->OutputsRun() &&
                                 !session->FinderRuns());
}
