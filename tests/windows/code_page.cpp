// Prints the ANSI and OEM code pages of the system it runs on ("932 932"
// under Wine in a Japanese locale), for the tests that need a given one.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

int main() {
  std::printf("%u %u\n", GetACP(), GetOEMCP());
  return 0;
}
