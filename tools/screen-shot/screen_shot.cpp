// Saves part of the screen as a PNG: what the demo and the end-to-end tests
// keep of the installer's windows.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/gtk_backend.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: screen-shot OUT.png X Y WIDTH HEIGHT\n");
    return 2;
  }
  int values[4];
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    long value = strtol(argv[i + 2], &end, 10);
    if (*argv[i + 2] == '\0' || *end != '\0' || value < -100000 || value > 100000) {
      fprintf(stderr, "screen-shot: %s is no number\n", argv[i + 2]);
      return 2;
    }
    values[i] = static_cast<int>(value);
  }
  if (!UseGtkBackend()) {
    fprintf(stderr, "screen-shot: no display\n");
    return 1;
  }
  RECT area{values[0], values[1], values[0] + values[2], values[1] + values[3]};
  if (!SaveScreenshot(area, argv[1])) {
    fprintf(stderr, "screen-shot: could not save %s\n", argv[1]);
    return 1;
  }
  return 0;
}
