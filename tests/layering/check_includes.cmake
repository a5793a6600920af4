# Reads every #include "..." of the product's sources and fails on one that
# crosses from a folder into a folder its row in allowed_dependencies.txt
# does not name. A folder is the directory a file sits in; a header of the
# same folder is always allowed. Also fails when the table itself lets two
# folders reach each other, or names a folder that does not exist. A
# dependency written ~FOLDER is tolerated: its includes pass, it is left out
# of the cycle check, and a warning names it.
#
# cmake -DSOURCE_DIR=... -P check_includes.cmake
cmake_minimum_required(VERSION 3.20)

set(table_file ${CMAKE_CURRENT_LIST_DIR}/allowed_dependencies.txt)
file(STRINGS ${table_file} rows REGEX "^[^#]")
set(folders)
foreach(row IN LISTS rows)
  string(REGEX MATCH "^([^:]+):(.*)$" matched "${row}")
  if(NOT matched)
    message(FATAL_ERROR "${table_file}: a row must read FOLDER: DEPENDENCIES: ${row}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" folder)
  string(STRIP "${CMAKE_MATCH_2}" dependencies)
  separate_arguments(dependencies)
  list(APPEND folders ${folder})
  set(allowed_${folder})
  set(tolerated_${folder})
  foreach(dependency IN LISTS dependencies)
    if(dependency MATCHES "^~(.+)$")
      list(APPEND tolerated_${folder} ${CMAKE_MATCH_1})
      message(WARNING "${folder} still includes ${CMAKE_MATCH_1}, against the layering")
    else()
      list(APPEND allowed_${folder} ${dependency})
    endif()
  endforeach()
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    message(SEND_ERROR "${table_file}: no folder ${folder}")
  endif()
endforeach()

set(failures 0)
# Which folders each folder reaches through the table, to find cycles.
function(reach folder seen out)
  set(result ${seen})
  foreach(dependency IN LISTS allowed_${folder})
    if(NOT dependency IN_LIST result)
      list(APPEND result ${dependency})
      reach(${dependency} "${result}" result)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
foreach(folder IN LISTS folders)
  reach(${folder} "" reached)
  if(folder IN_LIST reached)
    message(SEND_ERROR "${table_file}: ${folder} reaches itself through its dependencies")
  endif()
  foreach(dependency IN LISTS allowed_${folder} tolerated_${folder})
    if(NOT dependency IN_LIST folders)
      message(SEND_ERROR "${table_file}: ${folder} depends on ${dependency}, which has no row")
    endif()
  endforeach()
endforeach()

foreach(folder IN LISTS folders)
  file(GLOB sources ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
      get_filename_component(included_folder ${header} DIRECTORY)
      if(included_folder STREQUAL "" OR included_folder STREQUAL folder)
        continue()
      endif()
      if(NOT included_folder IN_LIST allowed_${folder} AND
         NOT included_folder IN_LIST tolerated_${folder})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        message(SEND_ERROR "${shown}: includes ${header}, but ${folder} may not depend on ${included_folder}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

# Every folder that holds product sources has a row.
file(GLOB_RECURSE all_sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/os/*.cpp ${SOURCE_DIR}/common/*.cpp ${SOURCE_DIR}/rules/*.cpp
  ${SOURCE_DIR}/cmdline/*.cpp ${SOURCE_DIR}/discovery/*.cpp ${SOURCE_DIR}/bridge/*.cpp
  ${SOURCE_DIR}/payload/*.cpp ${SOURCE_DIR}/launcher/*.cpp ${SOURCE_DIR}/adapter/*.cpp
  ${SOURCE_DIR}/tools/*.cpp)
foreach(source IN LISTS all_sources)
  get_filename_component(folder ${source} DIRECTORY)
  if(NOT folder IN_LIST folders)
    message(SEND_ERROR "${source}: its folder ${folder} has no row in ${table_file}")
  endif()
endforeach()
