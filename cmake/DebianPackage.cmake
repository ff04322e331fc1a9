# The Debian package, made by CPack from the same install as
# `cmake --install`: `cpack -G DEB` in the build directory writes
# vxpack_<version>_<arch>.deb with /usr/bin/vxpack, its helpers in
# /usr/libexec/vxpack, the manual page, and the copyright file and the
# changelog in /usr/share/doc/vxpack.  The programs load Debian's shared
# libraries, and the package's Depends is what dpkg-shlibdeps (from
# dpkg-dev) finds they need.  A static build (VX_STATIC_VXPACK) makes no
# package: its programs carry their own copies of those libraries, which
# Debian's updates of them would never reach.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vxpack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pack Vellix mail door replies into a QWK reply packet")
# The extended description as dpkg shows it: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "The Vellix QWK mail door leaves each reply the user writes as a text
file in its sub-directory VXPOST.  vxpack, run in the door's home
directory, turns them all into one QWK reply packet, <BBS ID>.REP,
ready to be uploaded to the BBS.  A reply is never lost or packed
twice, also when a run is killed or the power fails.")
set(VX_DEBIAN_MAINTAINER "VXPACK maintainers <maintainers@users.noreply.c-seed-cec151f5.example>"
    CACHE STRING "The Maintainer field of the Debian package, and the signature of its changelog")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VX_DEBIAN_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the package of the programs: the source archives CPack would also
# offer are not made.
set(CPACK_SOURCE_GENERATOR "")

# The files of /usr/share/doc/vxpack.  The version number makes it a
# native package, whose changelog is changelog.gz.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
vx_gzipped(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(VX_STATIC_PROGRAMS)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/NoStaticPackage.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
       "message(FATAL_ERROR \"This build links the programs statically (VX_STATIC_VXPACK=ON), for copying to another \"
        \"machine; the Debian package is made from a build without it, which loads Debian's shared libraries.\")\n")
endif()
include(CPack)
