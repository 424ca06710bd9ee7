# The project file's reader, case by case: what it fills in by default, and what it refuses with
# which reason. cmake -DSOURCE_DIR=DIR -DWORK=DIR -P project_file_check.cmake
cmake_minimum_required(VERSION 3.25)
set(base "name = Tessel\nversion = 2.5.1.9\npublisher = Some Maker\nabout_url = https://some.example/\n")
# Each case: its name, the file's text, then "ok" and the lines the reader must print (separated
# by "^"), or "refused" and the reason it must give.
set(cases
  "defaults|${base}|ok|title=Tessel 2.5^version_text=2.5^help_url=https://some.example/^update_url=https://some.example/^key_name=^version_parts=2,5,1,9^icon=${SOURCE_DIR}/resources/art/setup.ico"
  "given|${base}title = Tessel Pro\nversion_text = 2.5 beta\nkey_name = Tessel\nhelp_url = https://h.example/\nphone = +1 555\n# a comment\n\n|ok|title=Tessel Pro^version_text=2.5 beta^key_name=Tessel^help_url=https://h.example/^update_url=https://some.example/^phone=+1 555"
  "no publisher|name = Tessel\nversion = 2.5.1.9\nabout_url = https://some.example/\n|refused|the field \"publisher\" is required"
  "three parts|${base}version = 2.5.1\n|refused|version must be four numbers"
  "part too big|${base}version = 2.70000.1.9\n|refused|a version part is at most 65535"
  "unknown field|${base}colour = blue\n|refused|unknown field \"colour\""
  "no equals|${base}just words\n|refused|not a \"field = value\" line"
  "quote|${base}title = The \"Best\"\n|refused|quotes and backslashes are not allowed"
  "folder name|${base}key_name = Tessel: 2\n|refused|name folders"
  "missing icon|${base}icon = nowhere.ico\n|refused|icon: no file")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 outcome)
  list(GET parts 3 expected)
  string(REPLACE "^" ";" expected "${expected}")
  string(REPLACE "\\n" "\n" text "${text}")
  string(MAKE_C_IDENTIFIER "${name}" file_name)
  file(WRITE "${WORK}/${file_name}.ovproj" "${text}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${SOURCE_DIR} -DFILE=${WORK}/${file_name}.ovproj
                  -P "${CMAKE_CURRENT_LIST_DIR}/read_project.cmake"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
  if(outcome STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: refused: ${said}")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    foreach(line IN LISTS expected)
      string(FIND "${err}" "${line}\n" at)
      if(at EQUAL -1)
        message(SEND_ERROR "${name}: expected \"${line}\" in:\n${err}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  else()
    string(FIND "${said}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      message(SEND_ERROR "${name}: expected a refusal saying \"${expected}\", got (${result}): ${said}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
list(LENGTH cases count)
message("${count} project files read, ${failures} failure(s)")
