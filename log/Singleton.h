// A process-wide single object of T, made on first use and deleted on request.
// T derives from CSingleton<T>; the virtual destructor lets ReleaseInstance
// delete it whole.
#pragma once

template <class T>
class CSingleton {
 public:
  // The one T, created by the first call. No lock: the first call is made
  // during start-up, before anything else could race it.
  static T* Instance() {
    if (!instance) instance = new T;
    return instance;
  }

  // Deletes the one T, if there is one; the next Instance() makes a new one.
  static void ReleaseInstance() {
    CSingleton* doomed = instance;
    instance = nullptr;
    delete doomed;
  }

  CSingleton(const CSingleton&) = delete;
  CSingleton& operator=(const CSingleton&) = delete;

 protected:
  CSingleton() = default;
  virtual ~CSingleton() = default;

 private:
  inline static T* instance = nullptr;
};
