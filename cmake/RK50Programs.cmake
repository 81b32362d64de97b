# How the programs are put together.
#
# A program is an object library plus its resources, linked once as shipped
# (bin/) and, where the converter is involved, once more as its simulator
# flavour (bin/sim/, same file name): the very same objects with the
# simulator's calls bound ahead of the system libraries. Test programs that
# talk to the simulated converter directly are placed and linked the same way
# with rk50_use_simulator.

# Warning flags for every target of the project; -DRK50_WARNINGS_AS_ERRORS=ON
# (the test run) makes them errors.
option(RK50_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(rk50_warnings INTERFACE)
target_compile_options(rk50_warnings INTERFACE -Wall -Wextra
    $<$<BOOL:${RK50_WARNINGS_AS_ERRORS}>:-Werror>)

# rk50_add_program(<name> <SHARED|WIN32|CONSOLE>
#                  OBJECTS <object libraries...> [SOURCES <files...>]
#                  [LIBRARIES <project libraries...>] [SYSTEM_LIBRARIES <libs...>]
#                  [OUTPUT_NAME <file name>] [SIM_FLAVOUR])
# Makes <name> in bin/ and, with SIM_FLAVOUR, <name>_sim in bin/sim/.
function(rk50_add_program name kind)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "SIM_FLAVOUR" "OUTPUT_NAME"
        "OBJECTS;SOURCES;LIBRARIES;SYSTEM_LIBRARIES")
    if(NOT ARG_OUTPUT_NAME)
        set(ARG_OUTPUT_NAME ${name})
    endif()
    set(objects)
    foreach(library IN LISTS ARG_OBJECTS)
        list(APPEND objects $<TARGET_OBJECTS:${library}>)
    endforeach()

    set(flavours ${name})
    if(ARG_SIM_FLAVOUR)
        list(APPEND flavours ${name}_sim)
    endif()
    foreach(target IN LISTS flavours)
        if(kind STREQUAL "SHARED")
            add_library(${target} SHARED ${objects} ${ARG_SOURCES})
            set_target_properties(${target} PROPERTIES PREFIX "")
            # 32-bit exports are stdcall-decorated in the objects; the .def
            # file names them and --kill-at exports the plain names.
            target_link_options(${target} PRIVATE -Wl,--kill-at)
        elseif(kind STREQUAL "WIN32")
            add_executable(${target} WIN32 ${objects} ${ARG_SOURCES})
        else()
            add_executable(${target} ${objects} ${ARG_SOURCES})
        endif()
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
        target_link_libraries(${target} PRIVATE rk50_warnings ${ARG_LIBRARIES})
    endforeach()

    target_link_libraries(${name} PRIVATE ${ARG_SYSTEM_LIBRARIES})
    if(ARG_SIM_FLAVOUR)
        # The import library too, or both flavours would write the same one.
        set_target_properties(${name}_sim PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${RK50_SIM_BIN} LIBRARY_OUTPUT_DIRECTORY ${RK50_SIM_BIN}
            ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/sim)
        target_link_libraries(${name}_sim PRIVATE rk50sim_calls ${ARG_SYSTEM_LIBRARIES})
    endif()
endfunction()

# rk50_use_simulator(<target> [system libraries...])
# A test or tool that calls the simulator itself: next to rk50sim.dll, with
# the simulator's calls bound ahead of the system libraries given here. Link
# no system library to the target before this call.
function(rk50_use_simulator target)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RK50_SIM_BIN})
    target_link_libraries(${target} PRIVATE rk50sim_calls ${ARGN})
endfunction()

# The .def file of a DLL for this width: 32-bit names carry their stdcall
# decoration, 64-bit names none.
function(rk50_def_file variable base)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(${variable} ${base}.def PARENT_SCOPE)
    else()
        set(${variable} ${base}64.def PARENT_SCOPE)
    endif()
endfunction()
