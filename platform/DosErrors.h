#pragma once
// The DOS and run-time error codes the platform answers with.
#include <cstdint>

enum : std::uint16_t {
  DosOk = 0,
  DosFileNotFound = 2,
  DosPathNotFound = 3,
  DosTooManyOpenFiles = 4,
  DosAccessDenied = 5,
  DosInvalidHandle = 6,
  DosNotEnoughMemory = 8,
  DosNoMoreFiles = 18,
  DosLockViolation = 33,
  RtDiskReadError = 100,
  RtDiskWriteError = 101,
  RtFileNotAssigned = 102,
  RtFileNotOpen = 103,
  RtInvalidNumericFormat = 106,
  RtWriteProtected = 150,   // critical error 0; 150 + n for critical error n
  RtRangeCheckError = 201,    // a value out of the range it must be in
  RtHeapOverflow = 203,
  RtInternalError = 204,       // the program was about to act against its own rules
  RtArithmeticOverflow = 215,  // a count that overflows its field
};
