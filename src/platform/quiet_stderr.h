#pragma once
// Image libraries print their own diagnostics on standard error; while the skin loader
// loads an image those lines are sent to the null device instead. The redirection is
// process-wide, so only one silencer may be alive at a time (callers serialise).

namespace tavrel {

class StderrSilencer {
 public:
  StderrSilencer();
  ~StderrSilencer();
  StderrSilencer(const StderrSilencer&) = delete;
  StderrSilencer& operator=(const StderrSilencer&) = delete;

  // False when the redirection could not be set up (nothing was changed then).
  bool ok() const { return saved_fd_ >= 0; }

 private:
  int saved_fd_ = -1;
};

}  // namespace tavrel
