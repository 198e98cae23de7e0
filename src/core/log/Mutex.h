#pragma once

#include <mutex>

// A plain, non-recursive lock. Not copied.
class Mutex final {
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

// Holds a lock for the lifetime of the guard, so every way out of a block releases it.
template <class Lock> class ScopedLock final {
  public:
    explicit ScopedLock(Lock& lock) : lock_(lock) { lock_.Lock(); }
    ~ScopedLock() { lock_.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

  private:
    Lock& lock_;
};
