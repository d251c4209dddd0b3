// The kovrast that the batch runs.
#ifndef KOVRAST_BATCH_KOVRAST_PROGRAM_H
#define KOVRAST_BATCH_KOVRAST_PROGRAM_H

#include <string>

// The kovrast to run: `given` (a name without '/' is looked up in PATH),
// else the one beside this program, else the one in PATH; absolute, since it
// runs in another working directory. False with a message when there is none
// that can be run.
bool find_kovrast(const std::string &given, std::string *kovrast, std::string *error);

#endif
