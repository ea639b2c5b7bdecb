# rule-script units: script text, statements, rules, declarations, the rule manager.
target_sources(vdn_rules PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_event.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_rule.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_define.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_proc.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manager_statement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/manclass.cpp)

foreach(t manager_text manager_event manager_rule manager_define manager_proc manager_statement manager)
  vdn_test(test_${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_${t}.cpp LIBS vdn_rules)
endforeach()

if(VDN_FUZZ)
  # Small loop and array limits keep every fuzz input quick.
  target_compile_definitions(vdn_rules PUBLIC VDN_RULES_FUZZ_LIMITS)
endif()
vdn_fuzz(fuzz_rulescript SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_rulescript.cpp LIBS vdn_rules)

vdn_bench(bench_rules SOURCES ${PROJECT_SOURCE_DIR}/bench/bench_rules.cpp LIBS vdn_rules)
