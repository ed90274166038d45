tools_add_fuzzer(fuzz_twinaddr_lines SOURCE ${CMAKE_CURRENT_LIST_DIR}/twinaddr_lines.cpp
                 LIBS twinaddr_lib)
