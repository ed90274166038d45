tools_add_fuzzer(fuzz_pragmascan_db SOURCE ${CMAKE_CURRENT_LIST_DIR}/pragmascan_db.cpp
                 LIBS pragmascan_lib)
tools_add_fuzzer(fuzz_pragmascan_scan SOURCE ${CMAKE_CURRENT_LIST_DIR}/pragmascan_scan.cpp
                 LIBS pragmascan_lib)
