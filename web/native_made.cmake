# Stops the site's build with one line when the native build has not made
# what the site takes from it.
#   cmake -DNATIVE=DIR -P native_made.cmake
foreach(file web-thumbnails/litcube.webp web-thumbnails/wiresync.webp packaging/icons/litcube-256.png)
  if(NOT EXISTS ${NATIVE}/${file})
    message(FATAL_ERROR "no ${NATIVE}/${file}: the site's thumbnails and icon come from the native build "
      "(cmake --build ${NATIVE} --target web_thumbnails icons, as ./demo web does), or set MODE13_NATIVE_BUILD")
  endif()
endforeach()
