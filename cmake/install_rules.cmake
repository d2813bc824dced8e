# `cmake --install` and the packages built from it.
#
# Linux: the executable in <prefix>/bin; the plug-in, its window module and
# the play module in <prefix>/lib/aurelune, where the installed executable
# looks for them (relative to its own location, cli/base/module_folder.h); the
# manual page, the presets and the documentation under <prefix>/share.
#
# Windows: what the zip for players holds, at its top: dsp_aurelune.dll,
# README.txt, LICENSE and the presets (presets/delivery: the same with the
# delivery stage on). The installer carries the same tree
# (cmake/windows_installer.cmake).

set(AURELUNE_PRESET_FILES
  ${PROJECT_SOURCE_DIR}/presets/broadcast-loud.ini
  ${PROJECT_SOURCE_DIR}/presets/gentle-music.ini
  ${PROJECT_SOURCE_DIR}/presets/speech-mono-safe.ini
  ${PROJECT_SOURCE_DIR}/presets/transparent.ini)
# The same sound settings with the delivery stage on, a -1 dBTP ceiling.
set(AURELUNE_DELIVERY_PRESET_FILES
  ${PROJECT_SOURCE_DIR}/presets/delivery/broadcast-loud.ini
  ${PROJECT_SOURCE_DIR}/presets/delivery/gentle-music.ini
  ${PROJECT_SOURCE_DIR}/presets/delivery/speech-mono-safe.ini
  ${PROJECT_SOURCE_DIR}/presets/delivery/transparent.ini)

if(WIN32)
  set(AURELUNE_COPYRIGHT_LINE "Copyright (c) ${AURELUNE_COPYRIGHT_YEAR} Orvandel.")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                 ${AURELUNE_GENERATED_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS dsp_aurelune RUNTIME DESTINATION . LIBRARY DESTINATION .)
  install(FILES ${AURELUNE_GENERATED_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${AURELUNE_PRESET_FILES} DESTINATION presets)
  install(FILES ${AURELUNE_DELIVERY_PRESET_FILES} DESTINATION presets/delivery)
  return()
endif()

set(AURELUNE_MODULE_DESTINATION lib/aurelune)
set(AURELUNE_DOC_DESTINATION share/doc/aurelune)

install(TARGETS dsp_aurelune LIBRARY DESTINATION ${AURELUNE_MODULE_DESTINATION})
if(TARGET dsp_aurelune_qt)
  install(TARGETS dsp_aurelune_qt LIBRARY DESTINATION ${AURELUNE_MODULE_DESTINATION})
endif()
if(TARGET aurelune)
  install(TARGETS aurelune RUNTIME DESTINATION bin)
  install(TARGETS aurelune_play aurelune_plot aurelune_station LIBRARY DESTINATION ${AURELUNE_MODULE_DESTINATION})
endif()

# Manual page and Debian's changelog, compressed the reproducible way
# (gzip -n: no name, no time stamp), as Debian's packages have them.
find_program(AURELUNE_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-changelog.in
               ${AURELUNE_GENERATED_DIR}/changelog @ONLY)
set(AURELUNE_COMPRESSED_DOCS)
foreach(pair "docs/aurelune.1|${PROJECT_SOURCE_DIR}/docs/aurelune.1"
             "changelog|${AURELUNE_GENERATED_DIR}/changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 source)
  get_filename_component(leaf ${name} NAME)
  set(compressed ${AURELUNE_GENERATED_DIR}/${leaf}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${AURELUNE_GZIP} -9 -n -c ${source} > ${compressed}
                     DEPENDS ${source} VERBATIM)
  list(APPEND AURELUNE_COMPRESSED_DOCS ${compressed})
endforeach()
add_custom_target(aurelune_compressed_docs ALL DEPENDS ${AURELUNE_COMPRESSED_DOCS})

install(FILES ${AURELUNE_GENERATED_DIR}/aurelune.1.gz DESTINATION share/man/man1)
install(FILES ${AURELUNE_PRESET_FILES} DESTINATION share/aurelune/presets)
install(FILES ${AURELUNE_DELIVERY_PRESET_FILES} DESTINATION share/aurelune/presets/delivery)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${AURELUNE_GENERATED_DIR}/changelog.gz
        DESTINATION ${AURELUNE_DOC_DESTINATION})
# The README's pages and pictures beside it, so that its links hold installed.
file(GLOB AURELUNE_DOC_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${AURELUNE_DOC_PAGES} DESTINATION ${AURELUNE_DOC_DESTINATION}/docs)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/pictures ${PROJECT_SOURCE_DIR}/docs/screenshots
        DESTINATION ${AURELUNE_DOC_DESTINATION}/docs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/station/example.ini DESTINATION ${AURELUNE_DOC_DESTINATION}
        RENAME station-example.ini)
# One station per configuration file, as a systemd service.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/station/aurelune-station@.service
        DESTINATION lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${AURELUNE_DOC_DESTINATION}
        RENAME copyright)
