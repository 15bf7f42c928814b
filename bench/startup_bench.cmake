add_dependencies(${name} tarnwick)
target_compile_definitions(${name} PRIVATE TW_TARNWICK="$<TARGET_FILE:tarnwick>")
