# Developer convenience: lets a build tree try the back end's embedded script
# before src/platform/gtk/CMakeLists.txt embeds it itself. Pass it with
#   -DCMAKE_PROJECT_INCLUDE=<this file>
function(orvelin_gtk_local_embed)
  if(TARGET orvelin_gtk)
    file(GLOB scripts ${PROJECT_SOURCE_DIR}/src/platform/gtk/*.js)
    orvelin_embed_texts(orvelin_gtk orvelin::gtk::scripts ${scripts})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvelin_gtk_local_embed)
