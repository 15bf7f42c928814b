target_link_libraries(${name} PRIVATE twapptools twmainwindowui twmainwindowstates)
