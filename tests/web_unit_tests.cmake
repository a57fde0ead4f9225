# The unit tests that mean the same in WebAssembly, built by emscripten and
# run under node through ctest (the emulator ./demo web passes to CMake).
# GoogleTest comes from Debian's sources; it has no death tests there, and
# nothing here starts a process.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

function(mode13_web_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE mode13_vga mode13_vector mode13_platform mode13_machine mode13_display
    gtest_main)
  # The tests read their data from the real file system.
  target_link_options(${name} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sASYNCIFY)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

mode13_web_test(angle_step_test angle_step_test.cpp)
mode13_web_test(platform_test platform_script_test.cpp platform_timing_test.cpp)
mode13_web_test(route_test route_test.cpp ${PROJECT_SOURCE_DIR}/programs/pathsolid/route.cpp)
mode13_web_test(starfield_test starfield_test.cpp ${PROJECT_SOURCE_DIR}/programs/starvector/starfield.cpp)
mode13_web_test(vector_test vector_test.cpp)
mode13_web_test(vga_test vga_fill_test.cpp vga_line_test.cpp vga_screen_test.cpp)
mode13_web_test(web_keys_test web_keys_test.cpp)
target_link_libraries(web_keys_test PRIVATE mode13_web_keys)
mode13_web_test(angle_tables_test angle_tables_test.cpp)
target_compile_definitions(angle_tables_test PRIVATE MODE13_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
# The page's scaler, in WebAssembly's vector instructions.
mode13_web_test(picture_scaler_test picture_scaler_test.cpp)
target_link_libraries(picture_scaler_test PRIVATE mode13_picture)
target_link_options(picture_scaler_test PRIVATE -sALLOW_MEMORY_GROWTH=1)
# The CRT look as the page runs it, on the plain arithmetic (the brightness
# of the programs' own pictures needs their executables: native only).
mode13_web_test(crt_look_test crt_look_test.cpp)
target_link_libraries(crt_look_test PRIVATE mode13_picture)
target_link_options(crt_look_test PRIVATE -sALLOW_MEMORY_GROWTH=1)
