// The application object: owns the program's windows, runs the message loop
// and reports what escapes an event handler, as the class library's TApplication
// does. It is the QApplication of the process.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <new>
#include <typeinfo>
#include <vector>

#include "platform/qt/Forms.h"
#include "platform/vcl/SysUtils.h"

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Write-only title, set as Application->Title = "...".
  class TitleProperty {
   public:
    TitleProperty& operator=(const String& title);
    String Get() const;
  };

  void Initialize();
  TitleProperty Title;

  // Constructs a T owned by the application, with reference pointing at it
  // before its constructor runs (null again if that throws), then raises its
  // create event (see platform/qt/Forms.h). The first form created is the
  // main form.
  template <class T>
  void CreateForm(T*& reference);

  // Shows the main form and dispatches events until it has closed.
  void Run();

  // A modal error box captioned with the title, holding the message.
  void ShowException(const Exception& e);

  // Full path of the running executable.
  String ExeName() const;

  QWidget* MainForm() const { return mainForm; }

  // Destroys the owned forms, last created first, raising each destroy event.
  void DestroyForms();

  bool notify(QObject* receiver, QEvent* event) override;

  // Tests run the program as if it lived at path.
  void SetExeNameForTests(const String& path);
  // Tests make a start-up step fail: hook runs before each form is constructed.
  void SetCreateFormHookForTests(std::function<void(const std::type_info&)> hook);

 private:
  struct OwnedForm {
    QPointer<QWidget> form;
    std::function<void()> destroy;
  };

  // Runs an event handler, reporting anything that escapes it.
  void Guarded(const std::function<void()>& handler);
  void Adopt(QWidget* form, std::function<void()> destroy);

  QWidget* mainForm = nullptr;
  std::vector<OwnedForm> forms;
  String exeNameOverride;
  std::function<void(const std::type_info&)> createFormHook;
};

extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
  if (createFormHook) createFormHook(typeid(T));
  void* storage = ::operator new(sizeof(T));
  reference = static_cast<T*>(storage);
  try {
    new (storage) T(nullptr);
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  T* form = reference;
  Adopt(form, [form] {
    formevents::RaiseDestroy(form);
    delete form;
  });
  Guarded([form] { formevents::RaiseCreate(form); });
}
