# The Debian package, made by CPack from the same install as
# `cmake --install`: `cpack -G DEB` in the build directory writes
# vxpack_<version>_<arch>.deb with /usr/bin/vxpack, its helpers in
# /usr/libexec/vxpack and the manual page.  Its dependencies are computed
# by dpkg-shlibdeps (from dpkg-dev) from the programs themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vxpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack Vellix mail door replies into a QWK reply packet")
set(CPACK_PACKAGE_DESCRIPTION
    "The Vellix QWK mail door leaves each reply the user writes as a text file in its
sub-directory VXPOST.  vxpack, run in the door's home directory, turns them all into
one QWK reply packet, <BBS ID>.REP, ready to be uploaded to the BBS.  A reply is never
lost or packed twice, also when a run is killed or the power fails.")
set(VX_PACKAGE_MAINTAINER "VXPACK developers <vxpack@localhost>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the package of the programs: the source archives CPack would also
# offer are not made.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
