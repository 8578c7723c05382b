# cmake -DFROM=text -DTO=text -DWORK=dir -DCHECK=MarlixArchitectureCheck.cmake -P run_case.cmake
#
# Writes the page of this folder into WORK with FROM replaced by TO (nothing replaced when FROM
# is empty) and checks it against the graph of this folder.
cmake_minimum_required(VERSION 3.25)
file(READ ${CMAKE_CURRENT_LIST_DIR}/architecture.md page)
if(FROM)
  string(FIND "${page}" "${FROM}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the case's text is not in the page: ${FROM}")
  endif()
  string(REPLACE "${FROM}" "${TO}" page "${page}")
endif()
file(WRITE ${WORK}/architecture.md "${page}")
set(DOC ${WORK}/architecture.md)
set(GRAPH ${CMAKE_CURRENT_LIST_DIR}/marlix_layers.txt)
include(${CHECK})
