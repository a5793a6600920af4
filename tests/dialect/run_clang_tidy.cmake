# Runs clang-tidy's dialect checks over every product source this tree
# compiles (the compilation database of the build), failing on any finding.
#
# cmake -DCLANG_TIDY=... -DBUILD_DIR=... -DSOURCE_DIR=... -P run_clang_tidy.cmake
cmake_minimum_required(VERSION 3.20)

file(READ ${BUILD_DIR}/compile_commands.json database)
string(JSON count LENGTH "${database}")
math(EXPR last "${count} - 1")
set(sources)
foreach(index RANGE ${last})
  string(JSON source GET "${database}" ${index} file)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  # The product's rooms; tests, benchmarks and generated files are not held
  # to it.
  if(relative MATCHES "^(os|common|rules|cmdline|discovery|bridge|payload|launcher|adapter|tools)/")
    list(APPEND sources ${source})
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
list(LENGTH sources checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no product source in ${BUILD_DIR}/compile_commands.json")
endif()
execute_process(
  COMMAND ${CLANG_TIDY} -p ${BUILD_DIR} --quiet
          "--checks=-*,modernize-use-nullptr"
          "--warnings-as-errors=*" ${sources}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "clang-tidy found code outside the dialect (status ${status})")
endif()
message(STATUS "${checked} sources in the dialect")
