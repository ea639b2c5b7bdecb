# xml units: the XML document wrapper, the value-element reader and the escaping routines.
add_library(vdn_core_xml STATIC ${CMAKE_CURRENT_SOURCE_DIR}/xmlparser.cpp)
target_include_directories(vdn_core_xml PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
target_link_libraries(vdn_core_xml PRIVATE PkgConfig::PUGIXML)
target_link_libraries(vdn_core INTERFACE vdn_core_xml)

vdn_test(test_xmlparser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/test_xmlparser.cpp
  LIBS vdn_core_xml)

# pugixml stays behind this wrapper: only its source and the registry layer (which sits below
# core and cannot link it) may include the parser or name its types.
file(GLOB_RECURSE vdn_xml_scan CONFIGURE_DEPENDS LIST_DIRECTORIES false
  ${CMAKE_SOURCE_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/*.h ${CMAKE_SOURCE_DIR}/*.hpp)
list(FILTER vdn_xml_scan EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/(core/xmlparser\\.cpp$|core/os/registry/)")
list(FILTER vdn_xml_scan EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/(\\.git|build[^/]*)/")
foreach(src ${vdn_xml_scan})
  file(STRINGS ${src} vdn_xml_uses REGEX "#[ \t]*include[ \t]*[<\"]pugixml\\.hpp[>\"]|pugi::")
  if(vdn_xml_uses)
    message(FATAL_ERROR "${src}: uses pugixml directly; go through core/xmlparser.h: ${vdn_xml_uses}")
  endif()
endforeach()
