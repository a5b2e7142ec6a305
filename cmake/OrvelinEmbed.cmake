# orvelin_embed_texts(<target> <namespace> <file>...): turns each file into a
# `std::string_view k<Name>` in a generated source (header <target>_embedded.h
# in the build tree). The name is the file name in CamelCase without extension:
# invoke.js becomes kInvoke, event-init.js kEventInit. Used for page scripts, which stay
# plain .js files in the source tree.
function(orvelin_embed_texts target ns)
  set(gen_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${gen_dir}/${target}_embedded.h)
  set(source ${gen_dir}/${target}_embedded.cpp)
  set(inputs)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND inputs ${abs})
  endforeach()
  # A list cannot pass through -D intact; join it with "|" and split it there.
  string(REPLACE ";" "|" joined "${inputs}")
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNS=${ns} -DHEADER=${header} -DSOURCE=${source} -DROOT=${PROJECT_SOURCE_DIR}
            "-DINPUTS=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake
    COMMENT "Embedding texts for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
  target_include_directories(${target} PUBLIC ${gen_dir})
endfunction()
