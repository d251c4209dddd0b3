# Puts kovrast-view.html together (cmake -P): view.html with its style, its
# script, and the worker's script (pako's deflate, the image files, the
# decoder module, the worker) inlined, and the page's limits filled in.
# Called by web/CMakeLists.txt with SOURCE, DECODER, PAKO, MEMORY_CAP,
# FILE_CAP, VERSION, OUT and WORKER_OUT, where the worker's script is written
# alone too (for kovrast-batch's index page).
foreach(part view.html view.css view.js decoder_worker.js image_files.js)
  file(READ ${SOURCE}/${part} text_${part})
endforeach()
file(READ ${DECODER} decoder)
file(READ ${PAKO} pako)

set(worker "${pako}\n${text_image_files.js}\n${decoder}\n${text_decoder_worker.js}")
string(REPLACE "@KOVRAST_WEB_MEMORY_CAP@" "${MEMORY_CAP}" worker "${worker}")
set(script "${text_view.js}")
string(REPLACE "@KOVRAST_WEB_FILE_CAP@" "${FILE_CAP}" script "${script}")
string(REPLACE "@KOVRAST_WEB_MEMORY_CAP@" "${MEMORY_CAP}" script "${script}")
string(REPLACE "@KOVRAST_VERSION@" "${VERSION}" script "${script}")
# Inside an HTML script element no text may close it.
foreach(part worker script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the page's ${part} holds '</script' at ${at}")
  endif()
endforeach()

set(page "${text_view.html}")
string(REPLACE "@STYLE@" "${text_view.css}" page "${page}")
string(REPLACE "@WORKER@" "${worker}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE ${OUT}.part "${page}")
file(RENAME ${OUT}.part ${OUT})
file(WRITE ${WORKER_OUT}.part "${worker}")
file(RENAME ${WORKER_OUT}.part ${WORKER_OUT})
