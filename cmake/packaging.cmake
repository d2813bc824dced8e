# CPack: `cpack` in a Linux build folder makes aurelune_VERSION_amd64.deb,
# in the Windows cross-build folder aurelune-VERSION-win32.zip, both from
# the install rules (cmake/install_rules.cmake). scripts/package.sh builds
# both.

set(CPACK_PACKAGE_NAME aurelune)
set(CPACK_PACKAGE_VENDOR Orvandel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvandel <aurelune@aurelune.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://aurelune.example/)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "broadcast-style sound processor for music players")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Only what the install rules name; no source package.
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME aurelune-${PROJECT_VERSION}-win32)
  # The files themselves at the top of the zip, no folder around them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME aurelune)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
  # The run-time libraries (libsndfile, Qt 6, PortAudio, and whatever else
  # the installed objects need) from dpkg-shlibdeps, as Debian's own
  # packages declare them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The window is laid out for DejaVu Sans Condensed, which has the dialog
  # font's proportions; without it Qt falls back to a close font.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-dejavu-extra)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
  # Files 0644, folders and programs 0755, as Debian's policy has them.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGE_DESCRIPTION
      "Aurelune makes music loud, clean and mono-safe, the way a broadcast\n"
      "processor does: pre-amplifier, spectral stereo image processor,\n"
      "eight-band spectral compressor, wide-band compressor with a soft limit,\n"
      "post-amplifier and dither. The aurelune command processes audio files\n"
      "and plays them with the plug-in's configuration window, loading the\n"
      "same plug-in a Winamp-style player loads.")
  string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()

include(CPack)
