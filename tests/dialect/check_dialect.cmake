# Fails on product code outside the dialect (docs/dialect.md) that a
# compiler of this system may never see: a NULL, or a named cast, in any
# room's sources, the other system's backend included.
#
# cmake -DSOURCE_DIR=... -P check_dialect.cmake
cmake_minimum_required(VERSION 3.20)

set(rooms os common rules cmdline discovery bridge payload launcher adapter tools)
set(patterns
  "NULL" "(^|[^A-Za-z0-9_])NULL([^A-Za-z0-9_]|$)"
  "a named cast" "(static|reinterpret|const)_cast<")
set(found 0)
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${room}/*.cpp ${SOURCE_DIR}/${room}/*.h)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
    set(index 0)
    list(LENGTH patterns count)
    while(index LESS count)
      list(GET patterns ${index} what)
      math(EXPR next "${index} + 1")
      list(GET patterns ${next} pattern)
      file(STRINGS ${source} lines REGEX "${pattern}")
      foreach(line IN LISTS lines)
        message(SEND_ERROR "${shown}: ${what}: ${line}")
        math(EXPR found "${found} + 1")
      endforeach()
      math(EXPR index "${index} + 2")
    endwhile()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} lines outside the dialect")
endif()
