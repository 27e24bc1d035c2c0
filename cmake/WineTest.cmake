# cm_add_wine_test(NAME SOURCES src... [LIBS lib...] [PRECISIONS] [ARGS arg...])
# Builds a Windows test program against GoogleTest and runs it under Wine in
# this tree's prefix. PRECISIONS runs it twice: under the x87 53-bit
# precision control that Windows hosts use, and under 64-bit.
function(cm_add_wine_test name)
  cmake_parse_arguments(T "PRECISIONS" "" "SOURCES;LIBS;ARGS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE cm_wintest ${T_LIBS})
  target_compile_options(${name} PRIVATE ${CM_WARNINGS})
  add_dependencies(${name} ComplexMath)
  if(T_PRECISIONS)
    set(tests ${name}.pc53 ${name}.pc64)
    add_test(NAME ${name}.pc53 COMMAND ${name} --x87=53 ${T_ARGS})
    add_test(NAME ${name}.pc64 COMMAND ${name} --x87=64 ${T_ARGS})
  else()
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  set_tests_properties(${tests} PROPERTIES
    FIXTURES_REQUIRED wineprefix
    LABELS "win${CM_BITNESS};${T_LABELS}"
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

# cm_add_wine_script_test(NAME COMMAND cmd...): a shell-driven test (regsvr32,
# script hosts) that needs the prefix; the command gets CM_WINEPREFIX,
# CM_BIN and CM_BITNESS in its environment.
function(cm_add_wine_script_test name)
  cmake_parse_arguments(T "" "" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wineprefix
    LABELS "win${CM_BITNESS};${T_LABELS}"
    ENVIRONMENT "CM_WINEPREFIX=${CM_WINEPREFIX};CM_BIN=${CMAKE_BINARY_DIR}/bin;CM_BITNESS=${CM_BITNESS};CM_SOURCE=${CMAKE_SOURCE_DIR};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()
