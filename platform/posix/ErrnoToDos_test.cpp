#include "platform/posix/ErrnoToDos.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct Case {
  int Err;
  IoKind Kind;
  int Code;
};

TEST(ErrnoToDos, EachErrnoGivesItsCodeForEachKindOfOperation) {
  const Case cases[] = {
      {ENOENT, IoKind::Open, 2},       {ENOENT, IoKind::Run, 2},
      {ENOTDIR, IoKind::Open, 3},      {ELOOP, IoKind::Open, 3},        {ENAMETOOLONG, IoKind::Other, 3},
      {EMFILE, IoKind::Open, 4},       {ENFILE, IoKind::Open, 4},
      {EACCES, IoKind::Open, 5},       {EPERM, IoKind::Other, 5},       {EISDIR, IoKind::Open, 5},
      {ETXTBSY, IoKind::Open, 5},      {ENOEXEC, IoKind::Run, 5},
      {EBADF, IoKind::Read, 6},        {EBADF, IoKind::Write, 6},
      {ENOMEM, IoKind::Run, 8},        {EAGAIN, IoKind::Run, 8},        {E2BIG, IoKind::Run, 8},
      {EAGAIN, IoKind::Read, 100},     {EAGAIN, IoKind::Write, 101},
      {EIO, IoKind::Read, 100},        {EIO, IoKind::Write, 101},       {EIO, IoKind::Open, 162},
      {EIO, IoKind::Other, 162},
      {ENOSPC, IoKind::Write, 101},    {EDQUOT, IoKind::Write, 101},    {EFBIG, IoKind::Write, 101},
      {EPIPE, IoKind::Write, 101},     {ENOSPC, IoKind::Open, 101},
      {EROFS, IoKind::Open, 150},      {EROFS, IoKind::Write, 150},
      {ENXIO, IoKind::Open, 152},      {ENODEV, IoKind::Read, 152},     {ENOMEDIUM, IoKind::Write, 152},
      {EMEDIUMTYPE, IoKind::Open, 157},
      {EOVERFLOW, IoKind::Read, 100},  {EOVERFLOW, IoKind::Write, 101}, {EOVERFLOW, IoKind::Open, 5},
      {EINVAL, IoKind::Other, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosCodeFromErrno(c.Err, c.Kind), c.Code) << "errno " << c.Err << " kind " << static_cast<int>(c.Kind);
}

}  // namespace
