# The older product's manifest: the demo product's, with its sources made absolute and the main
# program replaced by the older one.  cmake -DCONTENT=DIR -DPROGRAM=EXE -DOUTPUT=FILE -P this
file(STRINGS "${CONTENT}/manifest.txt" lines ENCODING UTF-8)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9]+)\t([^\t]+)\t(.+)$")
    set(source "${CONTENT}/${CMAKE_MATCH_3}")
    if(CMAKE_MATCH_3 STREQUAL "program/Vestrilo.exe")
      set(source "${PROGRAM}")
    endif()
    string(APPEND text "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}\t${source}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}")
