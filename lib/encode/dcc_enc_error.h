// The writer's one way of reporting a refusal: a pack_error of the kind
// `writer` naming the direction and frame it concerns (dcc_enc_message tells
// it as "dcc_encode() : ", where it happened ("direction D: " or "direction D,
// frame F: "), what, and a line end).
#ifndef KOVRAST_ENCODE_DCC_ENC_ERROR_H
#define KOVRAST_ENCODE_DCC_ENC_ERROR_H

#include <string>
#include <utility>

#include "dcc_enc_types.h"

// Sets *problem (which may be null) and returns false. d and f are -1 where
// the refusal is not of one direction or frame.
inline bool dcc_enc_fail(pack_error *problem, int d, int f, std::string what) {
  if (problem != nullptr) {
    problem->direction = d;
    problem->frame = f;
    problem->text = std::move(what);
    problem->fault = pack_fault::writer;
  }
  return false;
}

#endif
