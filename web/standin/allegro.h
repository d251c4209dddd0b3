/* allegro.h of the WebAssembly build: the few Allegro 4 calls on memory
 * bitmaps that the decoder's sources make, for the decoder compiled to
 * WebAssembly (kovrast-view.html) only.
 *
 * Allegro 4 has no WebAssembly build, and the decoder uses nothing of it but
 * 8-bit memory bitmaps: making, sub-bitmaps, clearing, copying and freeing
 * them, the start-up and the colour depth. This header stands in for
 * <allegro.h> on the WebAssembly build's include path so that the decoder's
 * sources compile unchanged; every other build uses Allegro itself. What it
 * declares behaves as Allegro 4's calls do on 8-bit memory bitmaps: one block
 * of width x height bytes whose rows `line[y]` point into it, sub-bitmaps
 * clipped to their parent and sharing its pixels, blit clipped to both
 * bitmaps. */
#ifndef KOVRAST_WEB_ALLEGRO_H
#define KOVRAST_WEB_ALLEGRO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BITMAP {
  int w, h;                 /* size in pixels */
  int cl, cr, ct, cb;       /* the clipping rectangle, as Allegro's: left, right (exclusive), top, bottom */
  unsigned char **line;     /* the rows, top first: `w` bytes each */
  unsigned char *dat;       /* the pixels this bitmap owns; NULL for a sub-bitmap */
} BITMAP;

#define SYSTEM_NONE 0x4E4F4E45 /* AL_ID('N','O','N','E') */

extern char allegro_error[];

int install_allegro(int system_id, int *errno_ptr, int (*atexit_ptr)(void (*func)(void)));
void set_color_depth(int depth);
int get_color_depth(void);

BITMAP *create_bitmap(int width, int height);
BITMAP *create_sub_bitmap(BITMAP *parent, int x, int y, int width, int height);
void destroy_bitmap(BITMAP *bitmap);
void clear_bitmap(BITMAP *bitmap);
void blit(const BITMAP *source, BITMAP *dest, int source_x, int source_y, int dest_x, int dest_y, int width,
          int height);

#ifdef __cplusplus
}
#endif

#endif
