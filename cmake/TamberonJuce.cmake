# The JUCE modules, compiled once into two static libraries:
#   tamberon_juce_headless  core, events, data structures, audio basics/formats/devices, cryptography
#   tamberon_juce_gui       graphics, gui basics, gui extra (links the headless part)
# The engine (tamberon_core), the benchmarks and the build tools link the headless part only, so
# engine code that reaches for the interface fails to build instead of quietly linking it.
#
# JUCE's module targets are interface libraries that carry their own sources and, through their
# dependencies, every other module's sources too. Linking them would compile the headless modules
# into both parts, so each part takes the sources, definitions and system libraries of its own
# modules only (tamberon_add_juce_modules below).
#
# The headless part's users find JUCE's headers through a folder that holds the headless modules
# only (links into JUCE's module folder), so an engine source that includes a GUI module's header
# does not compile. The GUI part adds JUCE's whole module folder.
#
# Consistency between the two parts:
# - JUCE's settings (JUCE_MODAL_LOOPS_PERMITTED, JUCE_JACK, ...) change class layouts, so they live
#   in one interface target, tamberon_juce_config, that both parts and all their users see.
# - JUCE_MODULE_AVAILABLE_<module> is set by each part for its own modules and passed on to its
#   users: engine code sees the headless modules only, interface code sees all of them. In JUCE
#   7.0.5 no declaration of a headless module depends on a GUI module being available on Linux
#   (juce_audio_devices.h merely includes juce_graphics.h when it is), so both views agree on
#   every shared class and the two parts link as one program without an ODR mismatch.

add_library(tamberon_juce_config INTERFACE)
target_compile_definitions(tamberon_juce_config INTERFACE
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_JACK=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_INCLUDE_PNGLIB_CODE=0
  JUCE_INCLUDE_JPEGLIB_CODE=0
  JUCE_INCLUDE_ZLIB_CODE=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1)
target_link_libraries(tamberon_juce_config INTERFACE juce::juce_recommended_config_flags)

# Compiles the given JUCE modules' own sources into target and passes on their definitions, system
# libraries and own include folders (not JUCE's module folder, which the caller chooses), leaving out
# the other modules they depend on.
function(tamberon_add_juce_modules target)
  get_property(all_modules GLOBAL PROPERTY _juce_module_names)
  get_target_property(module_folder juce_core INTERFACE_JUCE_MODULE_PATH)

  foreach(module IN LISTS ARGN)
    if(NOT TARGET ${module})
      message(FATAL_ERROR "JUCE module ${module} not found")
    endif()

    get_target_property(sources ${module} INTERFACE_SOURCES)
    get_target_property(include_dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)

    target_sources(${target} PRIVATE ${sources})
    list(REMOVE_ITEM include_dirs "${module_folder}")
    if(include_dirs)
      target_include_directories(${target} PUBLIC ${include_dirs})
    endif()
    target_compile_definitions(${target} PUBLIC ${definitions})

    foreach(link IN LISTS links)
      string(REGEX REPLACE "^juce::" "" bare "${link}")
      if(link AND NOT bare IN_LIST all_modules)
        target_link_libraries(${target} PUBLIC ${link})
      endif()
    endforeach()
  endforeach()
endfunction()

function(tamberon_juce_library target)
  set_target_properties(${target} PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
endfunction()

pkg_check_modules(TAMBERON_ZLIB REQUIRED IMPORTED_TARGET zlib)

get_target_property(TAMBERON_JUCE_MODULE_FOLDER juce_core INTERFACE_JUCE_MODULE_PATH)
set(TAMBERON_JUCE_HEADLESS_MODULES
  juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_audio_devices
  juce_cryptography)

set(TAMBERON_JUCE_HEADLESS_FOLDER "${CMAKE_BINARY_DIR}/juce-headless-modules")
file(REMOVE_RECURSE "${TAMBERON_JUCE_HEADLESS_FOLDER}")
file(MAKE_DIRECTORY "${TAMBERON_JUCE_HEADLESS_FOLDER}")
foreach(module IN LISTS TAMBERON_JUCE_HEADLESS_MODULES)
  file(CREATE_LINK "${TAMBERON_JUCE_MODULE_FOLDER}/${module}" "${TAMBERON_JUCE_HEADLESS_FOLDER}/${module}" SYMBOLIC)
endforeach()

add_library(tamberon_juce_headless STATIC)
tamberon_add_juce_modules(tamberon_juce_headless ${TAMBERON_JUCE_HEADLESS_MODULES})
target_include_directories(tamberon_juce_headless PUBLIC "${TAMBERON_JUCE_HEADLESS_FOLDER}")
target_link_libraries(tamberon_juce_headless PUBLIC tamberon_juce_config tamberon::codecs PkgConfig::TAMBERON_ZLIB)
tamberon_juce_library(tamberon_juce_headless)

# JUCE's FLAC reader shifts negative samples left, which C++20 defines and the undefined-behaviour
# sanitizer flags under C++17: that one check is off for JUCE's audio-format code, not for ours.
if(TAMBERON_SANITIZE MATCHES "undefined")
  set_source_files_properties("${TAMBERON_JUCE_MODULE_FOLDER}/juce_audio_formats/juce_audio_formats.cpp"
    TARGET_DIRECTORY tamberon_juce_headless PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
endif()

add_library(tamberon_juce_gui STATIC)
tamberon_add_juce_modules(tamberon_juce_gui juce_graphics juce_gui_basics juce_gui_extra)
target_include_directories(tamberon_juce_gui PUBLIC "${TAMBERON_JUCE_MODULE_FOLDER}")
target_link_libraries(tamberon_juce_gui PUBLIC tamberon_juce_headless juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
tamberon_juce_library(tamberon_juce_gui)
