# tools_include_root(<target> <PUBLIC|PRIVATE> <folder>)
# Makes the headers of the source folder <folder> reachable as "<name>/<header>", <name> being
# the folder's last component, and nothing else of the source tree: the include root is a
# directory of the build tree that holds a single link, to that folder. A target thus reaches
# only the headers of the libraries it links.
function(tools_include_root target scope folder)
    get_filename_component(name ${folder} NAME)
    set(root ${CMAKE_BINARY_DIR}/include-roots/${name})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
endfunction()
