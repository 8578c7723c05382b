# The program's libraries form one direction: each has a layer number, and a library links only
# libraries of a lower layer, so no library includes one above it and no two name each other.
#
#   marlix_layer(target layer)  gives a library of ours its layer.
#   marlix_check_layers()       called once at the end of the top CMakeLists.txt: fails the
#                               configure on a link to a library of the same or a higher layer,
#                               or to a library of ours that has no layer.
# Imported targets (Qt, FFTW, Threads, GoogleTest) are outside the order and may be linked by any.

function(marlix_layer target layer)
  if(NOT layer MATCHES "^[0-9]+$")
    message(FATAL_ERROR "marlix_layer(${target} ${layer}): the layer is a number")
  endif()
  set_property(TARGET ${target} PROPERTY MARLIX_LAYER ${layer})
  set_property(GLOBAL APPEND PROPERTY MARLIX_LAYERED_TARGETS ${target})
endfunction()

function(marlix_check_layers)
  get_property(targets GLOBAL PROPERTY MARLIX_LAYERED_TARGETS)
  set(violations "")
  foreach(target IN LISTS targets)
    get_target_property(layer ${target} MARLIX_LAYER)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    set(named "")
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
        continue()
      endif()
      get_target_property(linkLayer ${link} MARLIX_LAYER)
      if(linkLayer STREQUAL "linkLayer-NOTFOUND")
        string(APPEND violations "\n  ${target} (layer ${layer}) links ${link}, which has no layer")
      elseif(NOT linkLayer LESS layer)
        string(APPEND violations "\n  ${target} (layer ${layer}) links ${link} (layer ${linkLayer})")
      endif()
    endforeach()
  endforeach()
  if(violations)
    message(FATAL_ERROR "Libraries link only libraries of a lower layer:${violations}")
  endif()
endfunction()
