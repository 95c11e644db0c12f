// A failure of the system files (textio/system/system_files.h) as the
// RunError the operator reads: its error number, with words of its own
// where the cause shares its number with another.
#ifndef TNCSPLIT_TEXTIO_FILES_FILE_ERROR_H_
#define TNCSPLIT_TEXTIO_FILES_FILE_ERROR_H_

#include "textio/messages.h"
#include "textio/run_error.h"
#include "textio/system/system_files.h"

inline RunError fileError(int failure, int place) {
  switch (failure) {
    case sys::kFileErrorNameTooLong:
      return RunError{64, place, N_("file name too long")};
    case sys::kFileErrorInvalidName:
      return RunError{64, place, N_("not a valid file name: Windows allows none of * ? \" < > | in one")};
    case sys::kFileErrorNotRegular:
      return RunError{75, place, N_("not a regular file")};
    case sys::kFileErrorInUse:
      return RunError{75, place, N_("in use by another program")};
    case sys::kFileErrorNotDirectory:
      return RunError{76, place, N_("not a directory")};
    default:
      return RunError{failure, place};
  }
}

#endif  // TNCSPLIT_TEXTIO_FILES_FILE_ERROR_H_
