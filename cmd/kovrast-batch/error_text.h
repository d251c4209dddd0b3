// The error text of a failed kovrast run, from its report.
//
// A run that fails to load or decode its file starts its output with
// "Fatal error while loading FILE :" or "Fatal error while decoding FILE :"
// and the chain of messages on the lines after it, first the one that
// stopped it, up to a blank line; other fatal errors say it all on that
// first line. The report ends with "dcc_error[] :" and the error text, empty
// when there is none.
#ifndef KOVRAST_BATCH_ERROR_TEXT_H
#define KOVRAST_BATCH_ERROR_TEXT_H

#include <string>

constexpr size_t ERROR_TEXT_SCAN_BYTES = 4096;  // read at each end of the report

// The whole text that says why (its lines without the last line end), from
// the report's first and last bytes; empty when they say nothing.
std::string error_text_in(const std::string &head, const std::string &tail);

// The same from the report file at `path`, read without blocking; and its
// first line, the one that stopped the run.
std::string kovrast_error_text(const std::string &path);
std::string kovrast_error_line(const std::string &path);

#endif
