# Configures the project as a consumer would, without a preset (so without
# -Werror), in Release with one compiler, and builds the programs a release
# ships. Fails when either step fails or a program is missing.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DCOMPILER=g++ -P plain_build.cmake
foreach(variable SOURCE_DIR BINARY_DIR COMPILER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "plain_build.cmake needs -D${variable}=...")
  endif()
endforeach()

set(programs launcher launcher-console javai launchline)

file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -DCMAKE_BUILD_TYPE=Release
          -DCMAKE_CXX_COMPILER=${COMPILER}
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configure with ${COMPILER} failed:\n${output}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --parallel 2 --target ${programs}
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "build with ${COMPILER} failed:\n${output}")
endif()

foreach(path launcher/launcher launcher/launcher-console adapter/libjavai.so
        tools/launchline/launchline)
  if(NOT EXISTS ${BINARY_DIR}/${path})
    message(FATAL_ERROR "the build with ${COMPILER} made no ${path}")
  endif()
endforeach()
# Warnings are allowed here; show how many, so a new one is noticed.
string(REGEX MATCHALL "warning:" warnings "${output}")
list(LENGTH warnings count)
message(STATUS "Release build with ${COMPILER}: ${count} compiler warnings")
