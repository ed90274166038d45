foreach(name config model_data_group listing)
    tools_add_fuzzer(fuzz_placeplan_${name} SOURCE ${CMAKE_CURRENT_LIST_DIR}/placeplan_${name}.cpp
                     LIBS placeplan_lib)
endforeach()
