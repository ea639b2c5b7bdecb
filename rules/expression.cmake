# expression units: values, name spaces, parser and evaluator.
target_sources(vdn_rules PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/exprval.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/expression.cpp)

foreach(t exprval expression)
  vdn_test(test_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_rules)
endforeach()

vdn_fuzz(fuzz_expression SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_expression.cpp LIBS vdn_rules)

if(VDN_BENCH)
  pkg_check_modules(MUPARSER IMPORTED_TARGET muparser)
  if(MUPARSER_FOUND)
    vdn_bench(bench_expression SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_expression.cpp
      LIBS vdn_rules PkgConfig::MUPARSER)
  else()
    message(STATUS "muparser not found: bench_expression is not built")
  endif()
endif()
