// The writer's one way of reporting a refusal: "dcc_encode() : ", where it
// happened ("direction D: " or "direction D, frame F: "), what, and a line end.
#ifndef KOVRAST_DCC_ENC_ERROR_H
#define KOVRAST_DCC_ENC_ERROR_H

#include <string>

// "direction D: ", or "direction D, frame F: " when f >= 0.
inline std::string dcc_enc_where(int d, int f = -1) {
  std::string text = "direction " + std::to_string(d);
  if (f >= 0) text += ", frame " + std::to_string(f);
  return text + ": ";
}

// Sets *error (which may be null) to the message and returns false.
inline bool dcc_enc_fail(std::string *error, const std::string &text) {
  if (error != nullptr) *error = "dcc_encode() : " + text + "\n";
  return false;
}

#endif
