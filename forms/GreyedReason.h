// A greyed tool says why on its state line ("Open a port to record"), unless
// that line tells what the tool did last; the reason goes once the tool can
// be used again.
#pragma once

#include <QString>

class QLabel;

void ShowGreyedReason(QLabel* state, const QString& reason, bool greyed);
