# Shared build settings and the helpers every folder uses.

add_library(romforge_options INTERFACE)
if(MSVC)
  target_compile_options(romforge_options INTERFACE /W4)
else()
  target_compile_options(romforge_options INTERFACE -Wall -Wextra -Werror)
endif()
if(ROMFORGE_SANITIZE)
  target_compile_options(romforge_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                    -fno-sanitize-recover=undefined)
  target_link_options(romforge_options INTERFACE -fsanitize=address,undefined)
endif()
if(ROMFORGE_FUZZ)
  # Coverage feedback for libFuzzer from the libraries too; fuzz/ links the fuzzer's main.
  # The big-number arithmetic's inner loops are left out of the coverage feedback: tracing
  # every limb comparison made them most of a signature check's time, and their branches
  # depend on the numbers' values, not on how the input is laid out.
  # Neither the build tool nor the compiler cache reads the list's contents, only its name on the
  # command line: the build uses a copy named after the contents, so that an edited list
  # rebuilds what it covers instead of reusing objects built with the old one.
  set(_ignorelist ${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
  file(MD5 ${_ignorelist} _ignorelist_digest)
  set(_ignorelist_copy ${CMAKE_BINARY_DIR}/coverage_ignorelist-${_ignorelist_digest}.txt)
  configure_file(${_ignorelist} ${_ignorelist_copy} COPYONLY)
  target_compile_options(romforge_options INTERFACE -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${_ignorelist_copy})
endif()
if(MINGW)
  # One self-contained executable per program: no runtime DLLs beside it.
  target_link_options(romforge_options INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(romforge_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# nlohmann/json is header-only; the cross build must not see the host's whole /usr/include,
# so it gets a private include folder that holds only that library.
add_library(romforge_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(_json_dir ${CMAKE_BINARY_DIR}/ext/include)
  file(MAKE_DIRECTORY ${_json_dir})
  if(NOT EXISTS ${_json_dir}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_json_dir}/nlohmann SYMBOLIC)
  endif()
  target_include_directories(romforge_json SYSTEM INTERFACE ${_json_dir})
else()
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(romforge_json INTERFACE nlohmann_json::nlohmann_json)
endif()

# romforge_program_size(NAME): a shipped program or library carries no symbols or debug
# information in its file. A command package is the program file plus its package, and the
# loader reads at most 4 MiB of it, so the file must stay far below that.
function(romforge_program_size name)
  if(NOT MSVC)
    target_link_options(${name} PRIVATE -s)
  endif()
endfunction()

# romforge_library(NAME [LIBS ...]): a static library of every .cpp in the folder
# (subfolders named in SUBDIRS too), with the repository root on the include path.
function(romforge_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;SUBDIRS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    file(GLOB _sub CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    list(APPEND _src ${_sub})
  endforeach()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC romforge_options ${ARG_LIBS})
  else()
    # A folder whose code has not been written yet still gives its target name.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE romforge_options ${ARG_LIBS})
  endif()
endfunction()

# romforge_tests(LIBS ... [EXCLUDE regex] [DATA dir]): every *_test.cpp in the folder becomes one
# test executable, linked with the folder's support/*.cpp (if any), GoogleTest and the named
# libraries. Files whose name matches EXCLUDE are left out (tests of one platform only). The
# tests find their data files in ROMFORGE_TEST_DATA: the folder's data/, or DATA when the data
# belongs to another area.
function(romforge_tests)
  cmake_parse_arguments(ARG "" "EXCLUDE;DATA" "LIBS" ${ARGN})
  if(NOT ARG_DATA)
    set(ARG_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data)
  endif()
  file(RELATIVE_PATH _area ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" _area "${_area}")
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(ARG_EXCLUDE)
    list(FILTER _tests EXCLUDE REGEX "/${ARG_EXCLUDE}$")
  endif()
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(_support_lib "")
  if(_support)
    add_library(${_area}_test_support STATIC ${_support})
    target_include_directories(${_area}_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_area}_test_support PUBLIC romforge_options romforge_gtest ${ARG_LIBS})
    set(_support_lib ${_area}_test_support)
  endif()
  foreach(t IN LISTS _tests)
    get_filename_component(_name ${t} NAME_WE)
    set(_exe ${_area}_${_name})
    add_executable(${_exe} ${t})
    target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_exe} PRIVATE romforge_options ${_support_lib} ${ARG_LIBS} romforge_gtest_main)
    add_test(NAME ${_exe} COMMAND ${_exe})
    set(_env "ROMFORGE_TEST_DATA=${ARG_DATA}"
             "ROMFORGE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(CMAKE_CROSSCOMPILING)
      # Every test under wine shares the build tree's one prefix (scripts/wine-run.sh).
      list(APPEND _env "ROMFORGE_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix")
    endif()
    set_tests_properties(${_exe} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600)
  endforeach()
endfunction()
