# The alternating comparison decodes with an earlier commit's codec as well.
# Export its codec/ folder into a directory and configure with
# -DTW_CODEC_BASELINE_SRC=<dir>; it is built with the same flags under its own
# namespace so both decoders link into one executable.
set(TW_CODEC_BASELINE_SRC "" CACHE PATH "A tree holding an earlier commit's codec/ folder")
if(TW_CODEC_BASELINE_SRC)
  file(GLOB TW_CODEC_BASELINE_SOURCES ${TW_CODEC_BASELINE_SRC}/codec/*.cpp)
  if(CMAKE_ASM_COMPILER_LOADED)
    # Assembly symbols are named after the namespace macro too.
    file(GLOB TW_CODEC_BASELINE_ASM ${TW_CODEC_BASELINE_SRC}/codec/*.S)
    list(APPEND TW_CODEC_BASELINE_SOURCES ${TW_CODEC_BASELINE_ASM})
  endif()
  add_library(twcodec_baseline STATIC ${TW_CODEC_BASELINE_SOURCES})
  target_include_directories(twcodec_baseline BEFORE PRIVATE ${TW_CODEC_BASELINE_SRC})
  target_compile_definitions(twcodec_baseline PRIVATE codec=twcodec_baseline)
  target_link_libraries(${name} PRIVATE twcodec_baseline)
  target_compile_definitions(${name} PRIVATE TW_CODEC_BASELINE=1)
endif()
