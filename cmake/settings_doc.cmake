# cmake -DTOOL=aurelune_settings_doc -DDOC=docs/settings.md -DMODE=check|update -P settings_doc.cmake
# The table of settings keys in DOC sits between the two marker lines below;
# "update" replaces it with what TOOL prints, "check" fails when it differs.
set(begin_marker "<!-- parameter table: generated, see the end of this file -->\n")
set(end_marker "<!-- end of the generated parameter table -->\n")

execute_process(COMMAND ${TOOL} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed: ${status}")
endif()
file(READ ${DOC} text)
string(FIND "${text}" "${begin_marker}" begin_at)
string(FIND "${text}" "${end_marker}" end_at)
if(begin_at EQUAL -1 OR end_at EQUAL -1 OR end_at LESS begin_at)
  message(FATAL_ERROR "${DOC} lacks the marker lines around the parameter table")
endif()
string(LENGTH "${begin_marker}" begin_length)
math(EXPR table_at "${begin_at} + ${begin_length}")
math(EXPR table_length "${end_at} - ${table_at}")
string(SUBSTRING "${text}" ${table_at} ${table_length} current)

if(MODE STREQUAL "update")
  if(NOT current STREQUAL table)
    string(SUBSTRING "${text}" 0 ${table_at} head)
    string(SUBSTRING "${text}" ${end_at} -1 tail)
    file(WRITE ${DOC} "${head}${table}${tail}")
    message(STATUS "${DOC}: parameter table updated")
  endif()
elseif(NOT current STREQUAL table)
  message(FATAL_ERROR "${DOC}: the parameter table differs from the settings code; "
                      "run 'cmake --build <build> --target settings_doc' and commit the result")
endif()
