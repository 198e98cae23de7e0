#pragma once

// Base of a lazily created process-wide object. Instance() and DestroyInstance() take no lock:
// they are called on the GUI thread at start-up and shutdown only.
template <class T> class CSingleton {
  public:
    virtual ~CSingleton() = default;

    static T* Instance() {
        if (instance == nullptr) {
            instance = new T();
        }
        return instance;
    }

    static void DestroyInstance() {
        if (instance != nullptr) {
            delete instance;
            instance = nullptr;
        }
    }

  protected:
    CSingleton() = default;

  private:
    static inline T* instance = nullptr;
};
