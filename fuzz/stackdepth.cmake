tools_add_fuzzer(fuzz_stackdepth_annotations SOURCE ${CMAKE_CURRENT_LIST_DIR}/stackdepth_annotations.cpp
                 LIBS stackdepth_lib)
tools_add_fuzzer(fuzz_stackdepth_walk SOURCE ${CMAKE_CURRENT_LIST_DIR}/stackdepth_walk.cpp
                 LIBS stackdepth_lib)
