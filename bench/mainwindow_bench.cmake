target_link_libraries(${name} PRIVATE twmainwindowui twmainwindowstates)
