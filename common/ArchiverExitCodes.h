#pragma once
// The exit code by which the archiver says why it failed, where vxpack
// advises on it: the disk (or the user's quota) was full, so the new
// archive could not be written.  Archivers give full disks this code.
constexpr int ArchiverDiskFull = 14;
