/*
 * Keeps the reason it last wrote in a property of the label itself, so that later calls replace or
 * clear that text alone and leave the tool's own messages standing.
 */
#include "forms/GreyedReason.h"

#include <QLabel>
#include <QVariant>

namespace {

constexpr char kShownReason[] = "greyedReason";

}  // namespace

void ShowGreyedReason(QLabel* state, const QString& reason, bool greyed) {
  const QString shown = state->property(kShownReason).toString();
  const bool showsReason = !shown.isEmpty() && state->text() == shown;
  if (greyed && (state->text().isEmpty() || showsReason)) {
    state->setText(reason);
    state->setProperty(kShownReason, reason);
  } else if (!greyed && showsReason) {
    state->clear();
    state->setProperty(kShownReason, QString());
  }
}
