// The Pins window's Connections tab: which outputs reach which inputs, found
// by setting each output in turn on the session's worker, with the verdict
// on the common loopback plug. The finder changes every output, so it asks
// first, and the pins are greyed while it runs.
#pragma once

#include <QWidget>

#include "pins/PinsSession.h"
#include "platform/qt/Forms.h"
#include "ui_FinderTab.h"

class TFinderTab : public QWidget, public Ui::TFinderTab {
  Q_OBJECT

 public:
  explicit TFinderTab(QWidget* parent = nullptr);

  // Finds on the session's port from now on.
  void Use(CPinsSession* session);

  void btnFindConnectionsClick(TObject* Sender);

 private:
  void ShowFinderResult(const FinderOutcome& outcome);
  void ShowState();

  CPinsSession* session = nullptr;
};
