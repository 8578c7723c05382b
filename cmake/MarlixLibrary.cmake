# marlix_library(name LAYER n SOURCES ... [LINKS ...] [PRIVATE_LINKS ...] [QT])
#
# One static library of the program: its folder on the include path of whoever links it, the
# libraries it links (LINKS public, PRIVATE_LINKS its own), the defaults of every target
# (marlix_target_defaults) and its layer (marlix_layer). QT runs moc on its sources and links
# Qt Widgets, last, for it and for whoever links it.
function(marlix_library name)
  cmake_parse_arguments(ARG "QT" "LAYER" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  if(NOT ARG_SOURCES OR "${ARG_LAYER}" STREQUAL "")
    message(FATAL_ERROR "marlix_library(${name}): SOURCES and LAYER are needed")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    list(APPEND ARG_LINKS Qt6::Widgets)
  endif()
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  if(ARG_PRIVATE_LINKS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINKS})
  endif()
  marlix_target_defaults(${name})
  marlix_layer(${name} ${ARG_LAYER})
endfunction()
