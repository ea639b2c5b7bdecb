# The outputs database of kind "Interbase" over the Firebird client.
add_library(vdn_outputdb_ib STATIC ${CMAKE_CURRENT_LIST_DIR}/ibdb.cpp)
target_include_directories(vdn_outputdb_ib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(vdn_outputdb_ib PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(vdn_outputdb_ib PUBLIC vdn_outputdb vdn_firebird)

if(TARGET vdn_firebird_testsupport)
  vdn_test(outputdb_ib_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ibdb_test.cpp
    LIBS vdn_outputdb_ib vdn_firebird_testsupport)
endif()

# The scenario both kinds share, run once per kind.
if(TARGET vdn_firebird_testsupport)
  vdn_test(outputdb_kinds_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/outdbkinds_test.cpp
    LIBS vdn_outputdb_ib vdn_firebird_testsupport)
endif()
