# A setup program for one product, from its project file (docs/making-a-setup.md).
#
# A project file is UTF-8 text, one "field = value" a line; blank lines and lines starting with
# "#" are ignored. Paths are relative to the project file's folder.
#   name          the product's name (required)                         Vestrilo
#   version       four numbers, most significant first (required)      1.22.0.1
#   version_text  the version users see (default: the first two)      1.22
#   title         the product's title (default: name, blank, version_text)
#   publisher     the maker: folder, Publisher, CompanyName (required)  Orvane & Drey
#   key_name      the Uninstall key name, also the product's folder (default, left to the
#                 program: the name, then a blank and the major version unless the name ends
#                 in a digit)
#   about_url     URLInfoAbout (required)
#   help_url      HelpLink (default: about_url)
#   update_url    URLUpdateInfo (default: about_url)
#   phone         HelpTelephone (may be empty)
#   icon          the setup program's icon, .ico (default: resources/art/setup.ico)
#   panel         the frame's side picture, .bmp (default: resources/art/panel.bmp)
#   manifest      the payload's "ovpack build" manifest (default: the demo product's)

set(OV_PROJECT_FIELDS name version version_text title publisher key_name about_url help_url update_url phone
  icon panel manifest)

# ov_read_project(FILE PREFIX): sets PREFIX_<field> in the caller for every field, defaults
# applied, paths made absolute; a missing or unknown field stops the configuration.
function(ov_read_project file prefix)
  get_filename_component(file "${file}" ABSOLUTE)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "project file ${file} does not exist")
  endif()
  get_filename_component(base "${file}" DIRECTORY)
  foreach(field ${OV_PROJECT_FIELDS})
    set(value_${field} "")
    set(seen_${field} OFF)
  endforeach()
  file(STRINGS "${file}" lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([a-z_]+)[ \t]*=[ \t]*(.*)$")
      message(FATAL_ERROR "${file}: not a \"field = value\" line: ${line}")
    endif()
    set(field "${CMAKE_MATCH_1}")
    set(value "${CMAKE_MATCH_2}")
    if(NOT field IN_LIST OV_PROJECT_FIELDS)
      message(FATAL_ERROR "${file}: unknown field \"${field}\" (known: ${OV_PROJECT_FIELDS})")
    endif()
    if(value MATCHES "[\"\\\\]")
      message(FATAL_ERROR "${file}: ${field}: quotes and backslashes are not allowed")
    endif()
    set(value_${field} "${value}")
    set(seen_${field} ON)
  endforeach()
  foreach(field name version publisher about_url)
    if(value_${field} STREQUAL "")
      message(FATAL_ERROR "${file}: the field \"${field}\" is required")
    endif()
  endforeach()
  if(NOT value_version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${file}: version must be four numbers, as 1.22.0.1")
  endif()
  foreach(i 1 2 3 4)
    if(CMAKE_MATCH_${i} GREATER 65535)
      message(FATAL_ERROR "${file}: a version part is at most 65535")
    endif()
    list(APPEND parts ${CMAKE_MATCH_${i}})
  endforeach()
  list(GET parts 0 major)
  list(GET parts 1 minor)
  if(value_version_text STREQUAL "")
    set(value_version_text "${major}.${minor}")
  endif()
  if(value_title STREQUAL "")
    set(value_title "${value_name} ${value_version_text}")
  endif()
  foreach(field help_url update_url)
    if(value_${field} STREQUAL "")
      set(value_${field} "${value_about_url}")
    endif()
  endforeach()
  if("${value_key_name}${value_name}${value_publisher}" MATCHES "[<>:/|?*]")
    message(FATAL_ERROR "${file}: name, publisher and key_name name folders: no < > : / | ? *")
  endif()
  foreach(field icon panel manifest)
    if(NOT value_${field} STREQUAL "")
      get_filename_component(value_${field} "${value_${field}}" ABSOLUTE BASE_DIR "${base}")
      if(NOT EXISTS "${value_${field}}")
        message(FATAL_ERROR "${file}: ${field}: no file ${value_${field}}")
      endif()
    endif()
  endforeach()
  if(value_icon STREQUAL "")
    set(value_icon "${CMAKE_SOURCE_DIR}/resources/art/setup.ico")
  endif()
  if(value_panel STREQUAL "")
    set(value_panel "${CMAKE_SOURCE_DIR}/resources/art/panel.bmp")
  endif()
  foreach(field ${OV_PROJECT_FIELDS})
    set(${prefix}_${field} "${value_${field}}" PARENT_SCOPE)
  endforeach()
  string(REPLACE ";" "," parts_text "${parts}")
  set(${prefix}_version_parts "${parts_text}" PARENT_SCOPE)
  set(${prefix}_file "${file}" PARENT_SCOPE)
endfunction()

# ov_write_product_identity(PROJECT_FILE DIR): writes DIR/product_identity.h, the product's
# constants as the identity unit (support/version/product_identity.cpp) and the resource
# scripts read them, and DIR/product_setup.manifest, the application manifest.
function(ov_write_product_identity project dir)
  ov_read_project("${project}" p)
  set(lines "// Generated from ${p_file} by cmake/SetupProgram.cmake: do not edit.")
  list(APPEND lines "#pragma once")
  foreach(field name title version_text publisher key_name about_url help_url update_url phone)
    string(TOUPPER "${field}" upper)
    list(APPEND lines "#define OV_PRODUCT_${upper} \"${p_${field}}\"")
  endforeach()
  list(APPEND lines "#define OV_PRODUCT_VERSION_PARTS ${p_version_parts}")
  list(APPEND lines "#define OV_SETUP_ICON \"${p_icon}\"")
  list(APPEND lines "#define OV_SETUP_PANEL \"${p_panel}\"")
  string(REPLACE ";" "\n" text "${lines}")
  # Written only when it changes (so that nothing is rebuilt for nothing), and as it is (a value
  # may hold "@" or "${").
  set(header "${dir}/product_identity.h")
  set(old_text "")
  if(EXISTS "${header}")
    file(READ "${header}" old_text)
  endif()
  if(NOT old_text STREQUAL "${text}\n")
    file(WRITE "${header}" "${text}\n")
  endif()

  # The manifest's assembly name allows letters, digits and dots only.
  string(REGEX REPLACE "[^A-Za-z0-9]" "" assembly_maker "${p_publisher}")
  string(REGEX REPLACE "[^A-Za-z0-9]" "" assembly_product "${p_name}")
  set(OV_MANIFEST_ASSEMBLY "${assembly_maker}.${assembly_product}.Setup")
  string(REPLACE "&" "&amp;" OV_MANIFEST_DESCRIPTION "Installeur ${p_title}")
  string(REPLACE "<" "&lt;" OV_MANIFEST_DESCRIPTION "${OV_MANIFEST_DESCRIPTION}")
  string(REPLACE ">" "&gt;" OV_MANIFEST_DESCRIPTION "${OV_MANIFEST_DESCRIPTION}")
  configure_file("${CMAKE_SOURCE_DIR}/resources/setup.manifest.in" "${dir}/product_setup.manifest" @ONLY)
endfunction()

# ov_add_setup_program(TARGET PROJECT FILE DIR DIR [OUTPUT_DIR DIR] [PAYLOAD FILE PAYLOAD_TARGET TARGET])
#   Setup.exe of the product of FILE: the libraries' objects, the product's identity unit and its
#   resources (version block, artwork, manifest, payload), generated files in DIR, the program in
#   OUTPUT_DIR (default DIR). The payload is the one the project's manifest makes with the native
#   ovpack, or PAYLOAD (built by PAYLOAD_TARGET) when the project names none. Sets
#   TARGET_PAYLOAD in the caller.
find_program(OV_MINGW_OBJCOPY NAMES i686-w64-mingw32-objcopy ${CMAKE_OBJCOPY})
function(ov_add_setup_program target)
  cmake_parse_arguments(S "" "PROJECT;DIR;OUTPUT_DIR;PAYLOAD;PAYLOAD_TARGET" "" ${ARGN})
  set(dir "${S_DIR}")
  if(NOT S_OUTPUT_DIR)
    set(S_OUTPUT_DIR "${dir}")
  endif()
  ov_read_project("${S_PROJECT}" p)
  ov_write_product_identity("${S_PROJECT}" "${dir}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${p_file}")
  if(p_manifest)
    set(payload "${dir}/setup.payload")
    add_custom_command(OUTPUT "${payload}"
      COMMAND "${OV_NATIVE_BUILD}/tools/ovpack" build "${p_manifest}" "${payload}"
      DEPENDS "${p_manifest}" "${OV_NATIVE_BUILD}/tools/ovpack"
      COMMENT "Building the payload of ${p_name} (${p_manifest}) with the native ovpack")
    add_custom_target(${target}_payload DEPENDS "${payload}")
    set(payload_target ${target}_payload)
  else()
    set(payload "${S_PAYLOAD}")
    set(payload_target ${S_PAYLOAD_TARGET})
  endif()
  file(CONFIGURE OUTPUT "${dir}/setup_payload.rc" CONTENT "134 260 \"${payload}\"\n")
  # One script per setup program, so that its dependencies are its own.
  set(program_rc "${dir}/setup_program.rc")
  file(CONFIGURE OUTPUT "${program_rc}" CONTENT "#include \"resources/setup.rc\"\n")

  file(GLOB rc_parts CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/*.rc" "${CMAKE_SOURCE_DIR}/resources/*.h"
    "${CMAKE_SOURCE_DIR}/resources/setup.manifest.in" "${CMAKE_SOURCE_DIR}/resources/strings/*"
    "${CMAKE_SOURCE_DIR}/resources/art/*")
  # windres reports no included files: the script is compiled again when any part changes.
  set_source_files_properties("${program_rc}" PROPERTIES OBJECT_DEPENDS
    "${payload};${rc_parts};${dir}/setup_payload.rc;${dir}/product_identity.h;${dir}/product_setup.manifest;${p_icon};${p_panel}")

  add_executable(${target} WIN32 "${program_rc}" "${CMAKE_SOURCE_DIR}/support/version/product_identity.cpp"
    "${CMAKE_SOURCE_DIR}/wizard/setup_main.cpp" "${CMAKE_SOURCE_DIR}/support/runtime/tick_count64.cpp"
    "${CMAKE_SOURCE_DIR}/support/runtime/dll_search_guard.cpp" "${CMAKE_SOURCE_DIR}/support/runtime/common_controls.cpp"
    "${CMAKE_SOURCE_DIR}/support/runtime/quiet_terminate.cpp")
  target_include_directories(${target} PRIVATE "${dir}")
  target_link_libraries(${target} PRIVATE ov_wizard)
  # The linker's map beside the program: where its bytes come from (bench/size/size_breakdown.py).
  target_link_options(${target} PRIVATE -mwindows -municode "-Wl,-Map=${S_OUTPUT_DIR}/Setup.map" -Wl,--file-alignment=0x1000)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME Setup RUNTIME_OUTPUT_DIRECTORY "${S_OUTPUT_DIR}")
  add_dependencies(${target} ${payload_target})
  # The program a maker ships carries no debug information: it goes to Setup.exe.debug beside
  # it, which the program names (a GNU debug link with the file's CRC), for reading a crash.
  # objcopy stamps the PE headers it writes with the time unless SOURCE_DATE_EPOCH is set: 0,
  # as the linker leaves it.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${OV_MINGW_OBJCOPY}" --only-keep-debug Setup.exe
            Setup.exe.debug
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=0 "${OV_MINGW_OBJCOPY}" --strip-all
            --add-gnu-debuglink=Setup.exe.debug Setup.exe
    WORKING_DIRECTORY "${S_OUTPUT_DIR}" VERBATIM)
  set(${target}_PAYLOAD "${payload}" PARENT_SCOPE)
endfunction()
