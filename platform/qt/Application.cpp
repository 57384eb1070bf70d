/*
 * Carries the program's forms from creation to teardown. CreateForm hands each form to Adopt, Run
 * shows the first one and dispatches events, and notify ends the loop once that form accepts a
 * close. DestroyForms then empties the list.
 */
#include "platform/qt/Application.h"

#include "platform/qt/Accessibility.h"
#include "platform/qt/MessageBox.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Application = this;
  InstallAccessibility();
}

TApplication::~TApplication() {
  // Done while the QApplication base still exists, which widgets need, and while Application still
  // points here for the destroy handlers.
  DestroyForms();
  if (Application == this) Application = nullptr;
}

TApplication::TitleProperty& TApplication::TitleProperty::operator=(const String& title) {
  QApplication::setApplicationDisplayName(QString::fromLocal8Bit(title.c_str()));
  return *this;
}

String TApplication::TitleProperty::Get() const {
  return QApplication::applicationDisplayName().toLocal8Bit().toStdString();
}

// Leaves ending the loop to notify, so hiding the last visible window does not stop it.
void TApplication::Initialize() { setQuitOnLastWindowClosed(false); }

void TApplication::Adopt(QWidget* form, std::function<void()> destroy) {
  if (!mainForm) mainForm = form;
  forms.push_back({form, std::move(destroy)});
}

void TApplication::Run() {
  if (!mainForm) return;
  Guarded([this] { mainForm->show(); });
  exec();
}

void TApplication::ShowException(const Exception& e) {
  MessageBoxA(nullptr, e.Message.c_str(), Title.Get().c_str(), MB_OK | MB_ICONSTOP);
}

String TApplication::ExeName() const {
  if (!exeNameOverride.empty()) return exeNameOverride;
  return applicationFilePath().toLocal8Bit().toStdString();
}

void TApplication::SetExeNameForTests(const String& path) { exeNameOverride = path; }

void TApplication::SetCreateFormHookForTests(std::function<void(const std::type_info&)> hook) {
  createFormHook = std::move(hook);
}

void TApplication::DestroyForms() {
  while (!forms.empty()) {
    // Taken off the list before it is destroyed, so a nested or second call cannot meet it again.
    // A form already deleted elsewhere has a null pointer and is skipped.
    OwnedForm last = std::move(forms.back());
    forms.pop_back();
    if (last.form) Guarded(last.destroy);
  }
  mainForm = nullptr;
}

void TApplication::ShowCaught() {
  try {
    // Needs an exception being handled: a bare throw with none ends the program.
    throw;
  } catch (const Exception& e) {
    ShowException(e);
  } catch (const std::exception& e) {
    ShowException(Exception(e.what()));
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // Delivered before the check below, because the close handler decides whether the event stays
  // accepted.
  Guarded([&] { handled = QApplication::notify(receiver, event); });
  // The loop ends when the main form has consented to close, whatever other
  // windows are still open.
  if (receiver == mainForm && event->type() == QEvent::Close && event->isAccepted()) quit();
  return handled;
}
