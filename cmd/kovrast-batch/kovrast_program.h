// The kovrast program that the batch runs for each file where --kovrast
// names one, in place of the conversion it forks a child for.
#ifndef KOVRAST_BATCH_KOVRAST_PROGRAM_H
#define KOVRAST_BATCH_KOVRAST_PROGRAM_H

#include <string>

// The kovrast to run: `given` (a name without '/' is looked up in PATH);
// absolute, since it runs in another working directory. False with a message
// when it cannot be run.
bool find_kovrast(const std::string &given, std::string *kovrast, std::string *error);

#endif
