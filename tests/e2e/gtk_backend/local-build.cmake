# Developer convenience: lets a build tree try the back end's embedded script
# before src/platform/gtk/CMakeLists.txt embeds it itself. Pass it with
#   -DCMAKE_PROJECT_INCLUDE=<this file>
function(orvelin_gtk_local_embed)
  if(TARGET orvelin_gtk)
    file(GLOB scripts ${PROJECT_SOURCE_DIR}/src/platform/gtk/*.js)
    orvelin_embed_texts(orvelin_gtk orvelin::gtk::scripts ${scripts})
    # Custom-command outputs are only built for targets of the same directory.
    add_custom_target(orvelin_gtk_local_embedded DEPENDS
      ${CMAKE_CURRENT_BINARY_DIR}/embedded/orvelin_gtk_embedded.h
      ${CMAKE_CURRENT_BINARY_DIR}/embedded/orvelin_gtk_embedded.cpp)
    add_dependencies(orvelin_gtk orvelin_gtk_local_embedded)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvelin_gtk_local_embed)
