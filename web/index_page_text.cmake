# Makes kovrast-batch's index_page_text.cpp (cmake -P): index_page.html as a
# C++ string, with the worker of kovrast-view.html (the decoding library
# compiled to WebAssembly) put in its place in the page, so that the index
# page decodes a DCC file given to it. Called with PAGE, TEMPLATE (the
# .cpp.in), WORKER (the worker's script; empty for a build without the
# page, which leaves the page as it is) and OUT.
file(READ ${PAGE} page)
if(WORKER)
  file(READ ${WORKER} worker)
  string(FIND "${worker}" ")kovrast_page\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the worker's script holds the end of the page's string")
  endif()
  string(REPLACE "/*KOVRAST_DECODER*/" "${worker}" page "${page}")
endif()
file(READ ${TEMPLATE} text)
string(REPLACE "@KOVRAST_INDEX_PAGE_TEXT@" "${page}" text "${text}")
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
