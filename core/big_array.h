#pragma once
// Arrays for whole recordings.

#include <cstddef>
#include <memory>

namespace zantor {

// Asks the kernel to back [p, p + bytes) with huge pages where it can: a whole cassette
// touches hundreds of megabytes, and faulting them in 4 KiB at a time costs more than
// the work done on them.
void AdviseHugePages(void* p, size_t bytes);

// Gives back the whole pages inside [p, p + bytes) of memory that will not be read again
// (it would read as zero).
void ReleasePages(void* p, size_t bytes);

// An array that is not initialised: its pages become resident only once written, so it
// can be sized for the worst case.
template <typename T>
class BigArray {
  public:
    void Allocate(size_t n) {
        data_.reset(new T[n]);
        AdviseHugePages(data_.get(), n * sizeof(T));
    }
    void Release() { data_.reset(); }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

  private:
    std::unique_ptr<T[]> data_;
};

}  // namespace zantor
