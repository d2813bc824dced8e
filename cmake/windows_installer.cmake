# The Windows installer, aurelune-VERSION-win32-setup.exe, made in the cross
# build folder by `cmake --build build-win --target aurelune_installer` with
# makensis (Debian's nsis) from packaging/installer.nsi. It carries the
# install tree the zip is made of (cmake/install_rules.cmake), stripped as
# CPack strips it, so the installer's DLL is the zip's, byte for byte.
# scripts/package.sh puts it into dist/ beside the zip and the .deb.
if(NOT WIN32)
  return()
endif()

# The version of CMakeLists.txt for the installer's name, pages and version
# resource, as aurelune_version.h carries it for the DLL.
configure_file(${PROJECT_SOURCE_DIR}/cmake/aurelune_version.nsh.in
               ${AURELUNE_GENERATED_DIR}/aurelune_version.nsh @ONLY)

find_program(AURELUNE_MAKENSIS makensis)
if(NOT AURELUNE_MAKENSIS)
  message(STATUS "makensis not found (scripts/install-deps.sh installs nsis): no aurelune_installer target")
  return()
endif()

set(AURELUNE_INSTALLER_STAGE ${CMAKE_BINARY_DIR}/installer-stage)
set(AURELUNE_INSTALLER ${CMAKE_BINARY_DIR}/aurelune-${PROJECT_VERSION}-win32-setup.exe)
set(AURELUNE_INSTALLER_FILES ${AURELUNE_GENERATED_DIR}/installer_files.nsh)
add_custom_command(
  OUTPUT ${AURELUNE_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${AURELUNE_INSTALLER_STAGE}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${AURELUNE_INSTALLER_STAGE} --strip
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${AURELUNE_INSTALLER_STAGE} -DOUT=${AURELUNE_INSTALLER_FILES}
          -P ${PROJECT_SOURCE_DIR}/cmake/installer_files.cmake
  # -WX: a warning of makensis fails the build.
  COMMAND ${AURELUNE_MAKENSIS} -V2 -WX -DSTAGE=${AURELUNE_INSTALLER_STAGE} -DGENERATED=${AURELUNE_GENERATED_DIR}
          -DOUTFILE=${AURELUNE_INSTALLER} ${PROJECT_SOURCE_DIR}/packaging/installer.nsi
  DEPENDS dsp_aurelune ${PROJECT_SOURCE_DIR}/packaging/installer.nsi ${PROJECT_SOURCE_DIR}/cmake/installer_files.cmake
          ${AURELUNE_GENERATED_DIR}/aurelune_version.nsh ${AURELUNE_GENERATED_DIR}/README.txt
          ${PROJECT_SOURCE_DIR}/LICENSE ${AURELUNE_PRESET_FILES} ${AURELUNE_DELIVERY_PRESET_FILES}
  COMMENT "Making the Windows installer with makensis"
  VERBATIM)
add_custom_target(aurelune_installer DEPENDS ${AURELUNE_INSTALLER})
