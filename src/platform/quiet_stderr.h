#pragma once
// Image libraries and SDL print their own diagnostics on standard error; while the skin
// loader loads an image, or SDL starts, those lines are sent to the null device instead.
// The redirection is process-wide: silencers on several threads share it, and standard
// error comes back when the last one ends.

namespace tavrel {

class StderrSilencer {
 public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

  // False when the redirection could not be set up (nothing was changed then).
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

}  // namespace tavrel
