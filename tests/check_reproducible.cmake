cmake_minimum_required(VERSION 3.25)
# Builds zodado.exe a second time, from the same sources in another build
# directory, and fails unless the two files are the same to the byte.
set(second "${WORK}/reproducible")
file(REMOVE_RECURSE "${second}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${second} -G "Unix Makefiles"
                        -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DZODADO_TESTS=OFF
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "second configure failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${second} --target zodado RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "second build failed")
endif()
file(SHA256 "${EXE}" first_hash)
file(SHA256 "${second}/zodado.exe" second_hash)
if(NOT first_hash STREQUAL second_hash)
  message(FATAL_ERROR "zodado.exe differs between two builds of the same sources:\n  ${first_hash}\n  ${second_hash}")
endif()
message(STATUS "zodado.exe is the same in both builds: ${first_hash}")
file(REMOVE_RECURSE "${second}")
