tools_add_fuzzer(fuzz_kelvoserver_requests
                 SOURCE ${CMAKE_CURRENT_LIST_DIR}/kelvoserver_requests.cpp
                 LIBS kelvoserver_lib)
# RunKelvo requests start the stand-in tool and nothing else.
target_compile_definitions(fuzz_kelvoserver_requests
                           PRIVATE KELVO_STANDIN_PATH="$<TARGET_FILE:kelvo_standin>")
add_dependencies(fuzz_kelvoserver_requests kelvo_standin)
