// OUTDIR/index.html: the page of index_page.html (its styles and code) with
// the index's JSON put inside it, so that it opens from the disk alone.
#ifndef KOVRAST_BATCH_INDEX_PAGE_H
#define KOVRAST_BATCH_INDEX_PAGE_H

#include <string>

// The page for `index_json`, whose strings must be escaped as json_string
// does it (no '<' in them), so that nothing in it ends the <script> element.
std::string index_page(const std::string &index_json);

#endif
