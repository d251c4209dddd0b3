// The decoder's entry: the loop over directions and the overall box.
#include "dcc_decode.h"

#include "dcc_bitstream.h"
#include "dcc_direction.h"
#include "dcc_file_header.h"
#include "dcc_geometry.h"

int dcc_decode_directions(dcc_file_rec *record, uint32_t direction_mask) {
  dcc_reset_tables();
  record->unwritten = dcc_unwritten_tally{};
  record->failure = DCC_FAILURE_NONE;
  dcc_box_rec *box = &record->box;
  // Restarted on each call, so the overall box covers only the directions this mask selects.
  dcc_box_restart(box);

  if (dcc_read_file_header(record)) return 1;

  for (int d = 0; d < record->directions; ++d) {
    // A mask of 5 decodes directions 0 and 2.
    if (!(direction_mask >> d & 1u)) continue;
    // A direction that already has its bitmap returns 0 at once; its kept box still joins the
    // union.
    if (dcc_dir_bitstream(record, d)) return 1;
    dcc_box_union_add(box, record->direction[d].box);
  }
  dcc_box_union_finish(box);
  return 0;
}
