# The program's libraries form one direction: each has a layer number, and a library links only
# libraries of a lower layer, so no library includes one above it and no two name each other.
#
#   marlix_layer(target layer)  gives a library of ours its layer.
#   marlix_check_layers([OUTSIDE folder...] [GRAPH file])
#                               called once at the end of the top CMakeLists.txt: fails the
#                               configure on a link to a library of the same or a higher layer,
#                               on a link to a library of ours that has no layer, and on a
#                               library of ours that has no layer at all. Libraries in the
#                               OUTSIDE folders (the tests' own) are not ours. GRAPH names the
#                               file that the libraries, their layers, whether they link Qt and
#                               the libraries of ours they link are written to, one line each,
#                               for the check of doc/architecture.md
#                               (cmake/MarlixArchitectureCheck.cmake).
# Imported targets (Qt, FFTW, Threads, GoogleTest) are outside the order and may be linked by any.

function(marlix_layer target layer)
  if(NOT layer MATCHES "^[0-9]+$")
    message(FATAL_ERROR "marlix_layer(${target} ${layer}): the layer is a number")
  endif()
  set_property(TARGET ${target} PROPERTY MARLIX_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY MARLIX_LAYERED_TARGETS ${target})
endfunction()

# The library targets defined in dir and the folders below it, but for the outside ones.
function(_marlix_libraries_in dir outside result)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${subdir})
    string(REGEX REPLACE "/.*" "" top "${relative}")
    if(NOT top IN_LIST outside)
      _marlix_libraries_in(${subdir} "${outside}" below)
      list(APPEND found ${below})
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(marlix_check_layers)
  cmake_parse_arguments(ARG "" "GRAPH" "OUTSIDE" ${ARGN})
  get_property(targets GLOBAL PROPERTY MARLIX_LAYERED_TARGETS)
  set(violations "")

  _marlix_libraries_in(${PROJECT_SOURCE_DIR} "${ARG_OUTSIDE}" libraries)
  foreach(library IN LISTS libraries)
    get_target_property(layer ${library} MARLIX_LAYER)
    if(layer STREQUAL "layer-NOTFOUND")
      string(APPEND violations "\n  ${library} has no layer")
    endif()
  endforeach()

  set(graph "")
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} MARLIX_LAYER)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    set(named "")
    set(ours "")
    set(qt "no")
    foreach(link IN LISTS links interfaceLinks)
      # A static library's private links reach its interface as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" link "${link}")
      if(NOT TARGET "${link}" OR link IN_LIST named)
        continue()
      endif()
      list(APPEND named "${link}")
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        if(link MATCHES "^Qt[0-9]*::")
          set(qt "yes")
        endif()
        continue()
      endif()
      get_target_property(linkLayer ${link} MARLIX_LAYER)
      if(linkLayer STREQUAL "linkLayer-NOTFOUND")
        string(APPEND violations "\n  ${target} (layer ${layer}) links ${link}, which has no layer")
      elseif(NOT linkLayer LESS layer)
        string(APPEND violations "\n  ${target} (layer ${layer}) links ${link} (layer ${linkLayer})")
      else()
        list(APPEND ours ${link})
      endif()
    endforeach()
    list(SORT ours)
    list(JOIN ours "," ours)
    list(APPEND graph "${target} ${layer} ${qt} ${ours}")
  endforeach()
  if(violations)
    message(FATAL_ERROR "Every library has a layer and links only libraries of a lower layer:${violations}")
  endif()
  if(ARG_GRAPH)
    list(SORT graph)
    list(JOIN graph "\n" graph)
    file(WRITE ${ARG_GRAPH} "${graph}\n")
  endif()
endfunction()
