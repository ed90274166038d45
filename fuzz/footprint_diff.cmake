tools_add_fuzzer(fuzz_footprint_diff_report SOURCE ${CMAKE_CURRENT_LIST_DIR}/footprint_diff_report.cpp
                 LIBS footprint_diff_lib)
