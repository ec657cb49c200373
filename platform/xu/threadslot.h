#pragma once
// xu::ThreadSlot<T, Release>: one object per thread, kept by the thread from
// one use to the next and released (`Release`, `delete` by default) when the
// thread ends.
//
// A `thread_local` with a destructor is registered with the C library at its
// first use on each thread, and glibc ends the process when that registration
// cannot allocate; a slot registers nothing per thread (it is a POSIX thread
// key, made once per process), so running out of memory stays an error the
// caller can handle.
//
// Contract:
// - `take()` hands out the calling thread's object (null when it keeps none)
//   and leaves the slot empty; `keep(object)` gives one back, released at
//   once when the slot cannot hold it (it holds another one already, or the
//   system had no room for the key's value). Keeping the object the slot
//   already holds changes nothing. Neither throws.
// - An object the main thread keeps at exit is not released: it lives as long
//   as the process, like the rest of its memory.
// - Declare slots at namespace scope: the key is made when the slot is
//   constructed and kept until the process ends.
#include <pthread.h>

namespace xu {

template <class T>
void deleteObject(T* object) {
  delete object;
}

template <class T, void (*Release)(T*) = &deleteObject<T>>
class ThreadSlot {
public:
  ThreadSlot() noexcept { made = pthread_key_create(&key, &ThreadSlot::xRelease) == 0; }
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  T* take() noexcept {
    if (!made) return nullptr;
    T* const object = static_cast<T*>(pthread_getspecific(key));
    if (object) pthread_setspecific(key, nullptr);
    return object;
  }

  void keep(T* object) noexcept {
    if (!object) return;
    if (!made) {
      Release(object);
      return;
    }
    // Released while the slot still pointed at it, the object would be
    // released a second time when the thread ends.
    void* const held = pthread_getspecific(key);
    if (held == object) return;
    if (held || pthread_setspecific(key, object) != 0) Release(object);
  }

private:
  static void xRelease(void* object) { Release(static_cast<T*>(object)); }

  pthread_key_t key{};
  bool made = false;
};

}  // namespace xu
