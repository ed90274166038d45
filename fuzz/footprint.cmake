tools_add_fuzzer(fuzz_footprint_config SOURCE ${CMAKE_CURRENT_LIST_DIR}/footprint_config.cpp
                 LIBS footprint_lib)
tools_add_fuzzer(fuzz_footprint_output_mapping
                 SOURCE ${CMAKE_CURRENT_LIST_DIR}/footprint_output_mapping.cpp
                 LIBS footprint_run_lib)
tools_add_fuzzer(fuzz_footprint_listings SOURCE ${CMAKE_CURRENT_LIST_DIR}/footprint_listings.cpp
                 LIBS footprint_run_lib)
tools_add_fuzzer(fuzz_footprint_debug_sources SOURCE ${CMAKE_CURRENT_LIST_DIR}/footprint_debug_sources.cpp
                 LIBS footprint_run_lib)
