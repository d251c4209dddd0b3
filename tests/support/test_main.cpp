// Test entry: the graphics library is started as the tool starts it, since the
// decoder's memory bitmaps need it.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

int main(int argc, char **argv) {
  if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
