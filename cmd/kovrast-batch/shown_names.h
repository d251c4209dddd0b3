// Names and texts as the batch shows them on a terminal: no control character
// of a name or of an error text reaches it, since one could split a line or
// be taken by the terminal as a command.
#ifndef KOVRAST_BATCH_SHOWN_NAMES_H
#define KOVRAST_BATCH_SHOWN_NAMES_H

#include <string>

// A name as `ls` shows one: unchanged unless it holds a control character
// (below 32, 127, or U+0080 to U+009F); such a name is quoted for a shell,
// its control characters as $'\n', $'\033' and the like: 'a'$'\n''b.dcc'.
std::string shown_name(const std::string &name);

// A text, an error line, with its control characters as \n, \033 and the like.
std::string shown_text(const std::string &text);

#endif
