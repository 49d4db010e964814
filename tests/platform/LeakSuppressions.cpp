// Fontconfig keeps its caches for the life of the process; under the leak
// checker they would fail every test that measures text. Our own allocations
// stay checked.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
