// A tiny library for the shared-library and module-folder tests.
extern "C" __attribute__((visibility("default"))) int vdn_util_answer() { return 42; }
extern "C" __attribute__((visibility("default"))) int _vdn_util_prefixed() { return 7; }
extern "C" __attribute__((visibility("default"))) int vdn_util_prefixed() { return 8; }
