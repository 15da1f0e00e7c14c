# The JUCE modules are compiled once into one static library that everything else links.
# JUCE's module targets are interface libraries carrying their sources, so they are linked
# PRIVATE here and their include directories and definitions are re-exported.
add_library(tamberon_juce STATIC)

target_link_libraries(tamberon_juce
  PRIVATE
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_cryptography
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    tamberon::codecs)

target_compile_definitions(tamberon_juce
  PUBLIC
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

target_compile_definitions(tamberon_juce INTERFACE
  $<TARGET_PROPERTY:tamberon_juce,COMPILE_DEFINITIONS>)
target_include_directories(tamberon_juce INTERFACE
  $<TARGET_PROPERTY:tamberon_juce,INCLUDE_DIRECTORIES>)

pkg_check_modules(TAMBERON_ZLIB REQUIRED IMPORTED_TARGET zlib)
target_link_libraries(tamberon_juce PUBLIC PkgConfig::TAMBERON_ZLIB)

set_target_properties(tamberon_juce PROPERTIES
  POSITION_INDEPENDENT_CODE TRUE
  VISIBILITY_INLINES_HIDDEN TRUE
  C_VISIBILITY_PRESET hidden
  CXX_VISIBILITY_PRESET hidden)
