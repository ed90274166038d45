tools_add_fuzzer(fuzz_bytetally_lines SOURCE ${CMAKE_CURRENT_LIST_DIR}/bytetally_lines.cpp
                 LIBS bytetally_lib)
