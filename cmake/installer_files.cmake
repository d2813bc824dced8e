# Writes the installer's file list (installer_files.nsh) from the install
# tree the zip is made of, so the installer carries exactly the zip's files
# and its uninstaller removes exactly those:
#   cmake -DSTAGE=<install tree> -DOUT=<file.nsh> -P cmake/installer_files.cmake
#
# dsp_aurelune.dll goes into the player's Plugins folder ($PluginsFolder),
# every other file under Plugins\Aurelune, in its folder of the tree.
# AURELUNE_INSTALL_FILES puts them there; AURELUNE_REMOVE_FILES deletes each
# one by name, then the folders the tree has, deepest first, each only if it
# is empty (a file of the user's keeps its folder).
cmake_minimum_required(VERSION 3.20)
if(NOT STAGE OR NOT OUT)
  message(FATAL_ERROR "usage: cmake -DSTAGE=<install tree> -DOUT=<file.nsh> -P installer_files.cmake")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
if(NOT "dsp_aurelune.dll" IN_LIST files)
  message(FATAL_ERROR "${STAGE} holds no dsp_aurelune.dll")
endif()

# Where a file of the tree goes, as an NSIS path.
function(target_of relative result)
  if(relative STREQUAL "dsp_aurelune.dll")
    set(path "$PluginsFolder\\dsp_aurelune.dll")
  else()
    string(REPLACE "/" "\\" windows "${relative}")
    set(path "$PluginsFolder\\Aurelune\\${windows}")
  endif()
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

# In the order of where they go, so each folder is set once.
set(entries "")
foreach(relative ${files})
  target_of("${relative}" path)
  string(REGEX REPLACE "\\\\[^\\\\]*$" "" folder "${path}")
  list(APPEND entries "${folder}|${path}|${relative}")
endforeach()
list(SORT entries)

set(install "!macro AURELUNE_INSTALL_FILES\n")
set(remove "!macro AURELUNE_REMOVE_FILES\n")
set(folders "")
set(current "")
foreach(entry ${entries})
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 folder)
  list(GET fields 1 path)
  list(GET fields 2 relative)
  if(NOT folder STREQUAL current)
    string(APPEND install "  SetOutPath \"${folder}\"\n")
    set(current "${folder}")
  endif()
  string(APPEND install "  File \"${STAGE}/${relative}\"\n")
  string(APPEND remove "  Delete \"${path}\"\n")
  get_filename_component(parent "${relative}" DIRECTORY)
  while(parent)
    list(APPEND folders "${parent}")
    get_filename_component(parent "${parent}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
# Deepest first: the longest paths sort last, so reverse.
list(SORT folders)
list(REVERSE folders)
foreach(folder ${folders})
  string(REPLACE "/" "\\" windows "${folder}")
  string(APPEND remove "  RMDir \"$PluginsFolder\\Aurelune\\${windows}\"\n")
endforeach()
string(APPEND install "!macroend\n")
string(APPEND remove "!macroend\n")

file(WRITE ${OUT} "; Written by cmake/installer_files.cmake from ${STAGE}; do not edit.\n${install}\n${remove}")
