// What a batch is run with, and what it gives for each file.
#ifndef KOVRAST_BATCH_RUN_SETTINGS_H
#define KOVRAST_BATCH_RUN_SETTINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"
#include "image.h"

struct run_settings {
  std::string kovrast;                 // the absolute path of the kovrast to run
  std::string out_dir;
  int jobs = 1;
  int timeout_seconds = 0;             // per file, kovrast and exports together; 0: none
  bool force = false;                  // replace the output of earlier runs
  std::vector<uint8_t> palette_bytes;  // copied into every folder as act1.dat
  palette8 palette;                    // its colours, for the exports
  export_choice exports;
};

enum class file_state { not_run, converted, failed };

struct file_result {
  file_state state = file_state::not_run;
  std::string why;                     // a failed file: the first line of its error text
  int64_t frames = 0, images = 0;      // a converted file: frames of the file, images written
};

#endif
