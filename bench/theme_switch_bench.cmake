target_link_libraries(${name} PRIVATE twthemesui twshell)
