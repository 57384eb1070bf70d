// A callback bound to its receiver: a plain function pointer plus the object it
// is called on. It is empty until bound, and calling code checks IsSet() first,
// so an unbound callback is simply skipped. No allocation, no type erasure
// beyond one indirect call, so it is cheap enough for every log line.
#pragma once

template <typename... Args>
class TClosure {
 public:
  TClosure() = default;

  // Binds Method of Receiver: TClosure<const char*>::Bind<&TfrmLog::AddLine>(frmLog).
  template <auto Method, typename Receiver>
  static TClosure Bind(Receiver* receiver) {
    return TClosure(receiver, [](void* self, Args... args) {
      (static_cast<Receiver*>(self)->*Method)(args...);
    });
  }

  bool IsSet() const { return code != nullptr; }
  void* Receiver() const { return data; }
  void operator()(Args... args) const { code(data, args...); }

 private:
  using Code = void (*)(void*, Args...);
  TClosure(void* receiver, Code function) : data(receiver), code(function) {}

  void* data = nullptr;
  Code code = nullptr;
};
