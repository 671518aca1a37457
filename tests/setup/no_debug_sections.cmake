# What a user installs carries no debug sections, and the installer's are kept for developers in
# the file it names.
#   cmake -DREADELF=readelf "-DPROGRAMS=a;b" -DDEBUG_FILE=a.debug -P no_debug_sections.cmake
cmake_minimum_required(VERSION 3.25)
function(sections_of file out)
  execute_process(COMMAND "${READELF}" --section-headers --wide "${file}"
                  OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${READELF} cannot read ${file}: ${error}")
  endif()
  string(REGEX MATCHALL "\\.z?debug_[a-z_.]+" names "${text}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

foreach(program IN LISTS PROGRAMS)
  sections_of("${program}" found)
  if(found)
    message(FATAL_ERROR "${program} carries debug sections: ${found}")
  endif()
endforeach()

sections_of("${DEBUG_FILE}" kept)
if(NOT ".debug_info" IN_LIST kept)
  message(FATAL_ERROR "${DEBUG_FILE} holds no debug information")
endif()
list(GET PROGRAMS 0 installer)
execute_process(COMMAND "${READELF}" --string-dump=.gnu_debuglink "${installer}" OUTPUT_VARIABLE link)
get_filename_component(debug_name "${DEBUG_FILE}" NAME)
string(FIND "${link}" "${debug_name}" named)
if(named EQUAL -1)
  message(FATAL_ERROR "${installer} does not name ${debug_name}")
endif()
