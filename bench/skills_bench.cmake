target_link_libraries(${name} PRIVATE twskillsui twshell)
