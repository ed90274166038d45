tools_add_fuzzer(fuzz_valuehdr_model_data_group
                 SOURCE ${CMAKE_CURRENT_LIST_DIR}/valuehdr_model_data_group.cpp
                 LIBS valuehdr_lib)
