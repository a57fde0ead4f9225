# Writes the site's service worker: sw.js with the SHA-256 of every other file
# of the site, and a version made of them all, so that a new build is a new
# worker and the browser takes it up.
#   cmake -DSITE=DIR -DTEMPLATE=web/sw.js -P service_worker.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(entries "")
set(all "")
foreach(file IN LISTS files)
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND entries "\n  \"${file}\": \"${hash}\",")
  string(APPEND all "${file} ${hash}\n")
endforeach()
string(SHA256 version "${all}")
file(READ ${TEMPLATE} worker)
string(REPLACE "const FILES = {};" "const FILES = {${entries}\n};" worker "${worker}")
string(REPLACE "const VERSION = \"\";" "const VERSION = \"${version}\";" worker "${worker}")
# Written only when it changed, so that an unchanged site keeps its worker.
file(CONFIGURE OUTPUT ${SITE}/sw.js CONTENT "${worker}" @ONLY)
