#pragma once
// Sets one of the run-time settings (the file open mode, the date
// separator, ...) for a scope, and puts back what it held before however
// the scope is left, so that no step leaves a setting behind for the next
// one, or for the next run in the same process.
template <class T>
class ScopedValue {
 public:
  ScopedValue(T& variable, T value) : variable_(variable), before_(variable) { variable_ = value; }
  ~ScopedValue() { variable_ = before_; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

 private:
  T& variable_;
  T before_;
};
