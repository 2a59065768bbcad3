// A small library that the library-loading tests open by its Windows file name.

extern "C" int ProbeAnswer() {
  return 42;
}
