# Fails when a text of the sources has no finished translation in TS: lupdate merges the sources'
# texts into a copy of TS, where a new one stands unfinished.
#   cmake -DLUPDATE=... -DTS=lumetra_en.ts -DWORK=copy.ts -DSOURCES=dir;dir -P check-translations.cmake
configure_file("${TS}" "${WORK}" COPYONLY)
execute_process(COMMAND "${LUPDATE}" -silent -locations none ${SOURCES} -ts "${WORK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${TS}: ${output}")
endif()
file(READ "${WORK}" merged)
string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?<translation type=\"unfinished\"" missing "${merged}")
if(missing)
  string(REGEX REPLACE "<translation type=\"unfinished\"" "" missing "${missing}")
  get_filename_component(name "${TS}" NAME)
  message(FATAL_ERROR "Texts without a translation in ${name} (run lupdate as docs/maintainer.md says, then "
                      "translate them):\n${missing}")
endif()
